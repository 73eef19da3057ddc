#include <fmt/format.h>

#include "pdf_semnatura/pdf_semnatura.h"

namespace ziri::pdf_semnatura {

namespace {

// The code point of a two-byte UTF-8 sequence starting at `i`, or 0.
char32_t doi_octeti(std::string_view t, std::size_t i) {
  if (i + 1 >= t.size()) return 0;
  auto a = static_cast<unsigned char>(t[i]), b = static_cast<unsigned char>(t[i + 1]);
  if ((a & 0xe0) != 0xc0 || (b & 0xc0) != 0x80) return 0;
  return static_cast<char32_t>(((a & 0x1f) << 6) | (b & 0x3f));
}

char simplu(char32_t c) {
  switch (c) {
    case 0x0102: case 0x00c2: return 'A';
    case 0x0103: case 0x00e2: case 0x00e0: return 'a';
    case 0x00ce: return 'I';
    case 0x00ee: return 'i';
    case 0x0218: case 0x015e: return 'S';
    case 0x0219: case 0x015f: return 's';
    case 0x021a: case 0x0162: return 'T';
    case 0x021b: case 0x0163: return 't';
    default: return 0;
  }
}

}  // namespace

std::string fara_diacritice(std::string_view text) {
  std::string rezultat;
  rezultat.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    // Every letter of the table is two bytes long in UTF-8.
    if (char s = simplu(doi_octeti(text, i))) {
      rezultat += s;
      i += 2;
    } else {
      rezultat += text[i++];
    }
  }
  return rezultat;
}

std::string text_pdf(std::string_view text) {
  std::string simplu = fara_diacritice(text);
  std::string rezultat;
  rezultat.reserve(simplu.size() + 8);
  for (char c : simplu) {
    if (c == '\\' || c == '(' || c == ')') rezultat += '\\';
    rezultat += c;
  }
  return rezultat;
}

std::string in_hex(std::span<const std::uint8_t> octeti) {
  static constexpr char kCifre[] = "0123456789abcdef";
  std::string rezultat;
  rezultat.reserve(octeti.size() * 2);
  for (auto o : octeti) {
    rezultat += kCifre[o >> 4];
    rezultat += kCifre[o & 0x0f];
  }
  return rezultat;
}

std::string formateaza_data_pdf(std::chrono::local_seconds moment_local,
                                std::chrono::seconds decalaj_utc) {
  using namespace std::chrono;
  auto zi = floor<days>(moment_local);
  year_month_day data{zi};
  hh_mm_ss ora{moment_local - zi};
  long long s = decalaj_utc.count();
  char semn = s < 0 ? '-' : '+';
  long long abs = s < 0 ? -s : s;
  return fmt::format("D:{:04}{:02}{:02}{:02}{:02}{:02}{}{:02}'{:02}'",
                     static_cast<int>(data.year()), static_cast<unsigned>(data.month()),
                     static_cast<unsigned>(data.day()), ora.hours().count(),
                     ora.minutes().count(), ora.seconds().count(), semn, abs / 3600,
                     abs % 3600 / 60);
}

}  // namespace ziri::pdf_semnatura
