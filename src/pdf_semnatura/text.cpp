/*
 * Turns user text into the forms a PDF signature needs. These are ASCII-folded WinAnsi text for
 * what the appearance draws, and PDFDoc or UTF-16 for string objects. The file also provides
 * lowercase hex, the D: date form and the appearance content stream. fara_diacritice folds
 * Romanian letters first, then text_pdf encodes and escapes, and text_aspect builds the signature
 * box from text_pdf's output.
 */
#include "text/text.h"

#include <fmt/format.h>

#include <algorithm>
#include <qpdf/QUtil.hh>

#include "pdf_semnatura/intern.h"

namespace ziri::pdf_semnatura {

namespace {

// Maps Romanian letters with breve, circumflex, comma below or cedilla, plus à, to their base
// ASCII letter; 0 means the character has no mapping.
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
    auto c = text::caracter_la(text, i);
    // Characters outside the table, and bytes caracter_la cannot decode, are copied one byte at a
    // time, so other multibyte characters pass through intact; Ș (two bytes) becomes S.
    if (char s = c ? simplu(c->cod) : 0) {
      rezultat += s;
      i += c->lungime;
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
    // Backslash and parentheses are escaped so the literal string stays balanced inside ( ).
    if (c == '\\' || c == '(' || c == ')') rezultat += '\\';
    rezultat += c;
  }
  return rezultat;
}

std::string sir_text_pdf(std::string_view text) {
  std::string octeti;
  // Text starting with þÿ would read back as UTF-16: it goes that way.
  if (!QUtil::utf8_to_pdf_doc(std::string(text), octeti) || octeti.starts_with("\xfe\xff")) {
    // Text PDFDoc cannot hold goes out as a hex string of its UTF-16 bytes, which needs no
    // escaping.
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
    // High nibble first, lowercase: byte 0xA5 becomes a5.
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
  // The offset's sign is split from its size so negative offsets format correctly: -19800 s gives
  // -05'30' and 10800 s gives +03'00'.
  char semn = s < 0 ? '-' : '+';
  long long abs = s < 0 ? -s : s;
  return fmt::format("D:{:04}{:02}{:02}{:02}{:02}{:02}{}{:02}'{:02}'",
                     static_cast<int>(data.year()), static_cast<unsigned>(data.month()),
                     static_cast<unsigned>(data.day()), ora.hours().count(), ora.minutes().count(),
                     ora.seconds().count(), semn, abs / 3600, abs % 3600 / 60);
}

std::string text_aspect(const InfoSemnatura& info) {
  std::string t =
      "q\n0.17 0.42 0.69 RG 0.97 0.98 1 rg\n0.5 0.5 199.0 59.0 re B\n0 0 0 rg\n"
      "BT /Helv 7 Tf 6 47.0 Td (Semnat electronic) Tj ET\n";
  t += fmt::format("BT /Helv 9 Tf 6 34.0 Td ({}) Tj ET\n", text_pdf(info.nume));
  double inaltime = 23.0;
  // Up to two optional lines, each 10 units lower than the previous; a line that is empty after
  // fara_spatii is skipped and leaves no gap.
  for (const std::string* linie : {&info.linie1, &info.linie2}) {
    if (text::fara_spatii(*linie).empty()) continue;
    t += fmt::format("BT /Helv 7 Tf 6 {:.1f} Td ({}) Tj ET\n", inaltime, text_pdf(*linie));
    inaltime -= 10.0;
  }
  // The date takes the next free height, floored at 5: with both lines it would be 3, so it
  // becomes 5; with one line it is 13, with none 23.
  t += fmt::format("BT /Helv 7 Tf 6 {:.1f} Td (Data: {}) Tj ET\nQ", std::max(inaltime, 5.0),
                   text_pdf(info.data_afisata));
  return t;
}

}  // namespace ziri::pdf_semnatura
