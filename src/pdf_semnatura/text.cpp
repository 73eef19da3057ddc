#include <fmt/format.h>

#include <algorithm>
#include <qpdf/QUtil.hh>

#include "pdf_semnatura/intern.h"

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
    case 0x0102:
    case 0x00c2:
      return 'A';
    case 0x0103:
    case 0x00e2:
    case 0x00e0:
      return 'a';
    case 0x00ce:
      return 'I';
    case 0x00ee:
      return 'i';
    case 0x0218:
    case 0x015e:
      return 'S';
    case 0x0219:
    case 0x015f:
      return 's';
    case 0x021a:
    case 0x0162:
      return 'T';
    case 0x021b:
    case 0x0163:
      return 't';
    default:
      return 0;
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
  // The appearance font is WinAnsi: UTF-8 bytes there would show as mojibake.
  std::string simplu = QUtil::utf8_to_win_ansi(fara_diacritice(text), '?');
  std::string rezultat;
  rezultat.reserve(simplu.size() + 8);
  for (char c : simplu) {
    if (c == '\\' || c == '(' || c == ')') rezultat += '\\';
    rezultat += c;
  }
  return rezultat;
}

std::string sir_text_pdf(std::string_view text) {
  std::string octeti;
  // Text starting with þÿ would read back as UTF-16: it goes that way.
  if (!QUtil::utf8_to_pdf_doc(std::string(text), octeti) || octeti.starts_with("\xfe\xff")) {
    std::string utf16 = QUtil::utf8_to_utf16(std::string(text));
    return "<" + in_hex({reinterpret_cast<const std::uint8_t*>(utf16.data()), utf16.size()}) + ">";
  }
  // CR is escaped too: a reader would turn a raw one into LF.
  std::string rezultat = "(";
  for (char c : octeti) {
    if (c == '\\' || c == '(' || c == ')') rezultat += '\\';
    if (c == '\r') {
      rezultat += "\\r";
      continue;
    }
    rezultat += c;
  }
  return rezultat + ")";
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
                     static_cast<unsigned>(data.day()), ora.hours().count(), ora.minutes().count(),
                     ora.seconds().count(), semn, abs / 3600, abs % 3600 / 60);
}

}  // namespace ziri::pdf_semnatura

namespace ziri::pdf_semnatura {

namespace {

// Decodes one UTF-8 character at `i` (advancing it); a bad byte counts as itself.
char32_t urmatorul(std::string_view t, std::size_t& i) {
  auto c = static_cast<unsigned char>(t[i]);
  int lungime = c < 0x80             ? 1
                : (c & 0xe0) == 0xc0 ? 2
                : (c & 0xf0) == 0xe0 ? 3
                : (c & 0xf8) == 0xf0 ? 4
                                     : 1;
  if (lungime == 1 || i + lungime > t.size()) {
    ++i;
    return c;
  }
  char32_t cp = c & (0x7f >> lungime);
  for (int k = 1; k < lungime; ++k) cp = (cp << 6) | (static_cast<unsigned char>(t[i + k]) & 0x3f);
  i += static_cast<std::size_t>(lungime);
  return cp;
}

// White space in the Unicode sense (the White_Space property).
bool spatiu_unicode(char32_t c) {
  return (c >= 0x09 && c <= 0x0d) || c == 0x20 || c == 0x85 || c == 0xa0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200a) || c == 0x2028 || c == 0x2029 || c == 0x202f || c == 0x205f ||
         c == 0x3000;
}

bool gol(std::string_view t) {
  for (std::size_t i = 0; i < t.size();)
    if (!spatiu_unicode(urmatorul(t, i))) return false;
  return true;
}

}  // namespace

std::string text_aspect(const InfoSemnatura& info) {
  std::string t =
      "q\n0.17 0.42 0.69 RG 0.97 0.98 1 rg\n0.5 0.5 199.0 59.0 re B\n0 0 0 rg\n"
      "BT /Helv 7 Tf 6 47.0 Td (Semnat electronic) Tj ET\n";
  t += fmt::format("BT /Helv 9 Tf 6 34.0 Td ({}) Tj ET\n", text_pdf(info.nume));
  double inaltime = 23.0;
  for (const std::string* linie : {&info.linie1, &info.linie2}) {
    if (gol(*linie)) continue;
    t += fmt::format("BT /Helv 7 Tf 6 {:.1f} Td ({}) Tj ET\n", inaltime, text_pdf(*linie));
    inaltime -= 10.0;
  }
  t += fmt::format("BT /Helv 7 Tf 6 {:.1f} Td (Data: {}) Tj ET\nQ", std::max(inaltime, 5.0),
                   text_pdf(info.data_afisata));
  return t;
}

}  // namespace ziri::pdf_semnatura
