/*
 * Checks the helpers that turn text into PDF form: removing Romanian diacritics, escaping and
 * encoding string objects, formatting a date with its UTC offset, hex output, and each error's
 * message.
 */
#include <gtest/gtest.h>

#include "pdf_semnatura/pdf_semnatura.h"

namespace {

using namespace ziri::pdf_semnatura;
using namespace std::chrono;

TEST(TextPdf, DiacriticeSiEscapare) {
  struct Caz {
    std::string intrare, fara, pdf;
  };
  // Each case checks two steps: fara_diacritice turns Romanian letters, in both comma and cedilla
  // forms, into ASCII, and text_pdf also escapes backslashes and parentheses and writes other
  // characters as single WinAnsi bytes.
  Caz cazuri[] = {
      {"Școala Țării (Iași)", "Scoala Tarii (Iasi)", "Scoala Tarii \\(Iasi\\)"},
      {"ĂÂăâàÎîȘŞșşȚŢțţ", "AAaaaIiSSssTTtt", "AAaaaIiSSssTTtt"},
      // Backslashes first, so those added for parentheses are not doubled.
      {"a\\b(c)", "a\\b(c)", "a\\\\b\\(c\\)"},
      {"\\(", "\\(", "\\\\\\("},
      // Kept by the table, then as their WinAnsi bytes; "?" where WinAnsi has none.
      {"José Été", "José Été", "Jos\xe9 \xc9t\xe9"},
      {"„Ö” – — … à", "„Ö” – — … a", "\x84\xd6\x94 \x96 \x97 \x85 a"},
      {"Ω Ł €", "Ω Ł €", "? ? \x80"},
      {"a\xff"
       "b",
       "a\xff"
       "b",
       "a?b"},  // not UTF-8
      {"", "", ""},
  };
  for (auto& c : cazuri) {
    EXPECT_EQ(fara_diacritice(c.intrare), c.fara) << c.intrare;
    EXPECT_EQ(text_pdf(c.intrare), c.pdf) << c.intrare;
  }
}

TEST(TextPdf, SirTextPdf) {
  struct Caz {
    std::string intrare, scris;
  };
  // A parenthesised literal is produced while every character fits one byte, and a hex string
  // starting with FEFF once one does not, as "Ω" gives <feff03a9>. Bytes differ from text_pdf: „
  // is 0x8c here, 0x84 there.
  Caz cazuri[] = {
      {"Ion (Popescu)\\", "(Ion \\(Popescu\\)\\\\)"},
      {"José „Ü” – …", "(Jos\xe9 \x8c\xdc\x8e \x85 \x83)"},
      {"a\rb", "(a\\rb)"},
      {"Ω", "<feff03a9>"},
      {"É Ω", "<feff00c9002003a9>"},
      // PDFDocEncoding bytes that would read as a byte-order mark.
      {"þÿ", "<feff00fe00ff>"},
      {"", "()"},
  };
  for (auto& c : cazuri) EXPECT_EQ(sir_text_pdf(c.intrare), c.scris) << c.intrare;
}

TEST(TextPdf, DataPdf) {
  struct Caz {
    local_seconds moment;
    seconds decalaj;
    std::string asteptat;
  };
  // The offset in seconds prints as sign, hours and minutes: -12600 s is 3 h 30 min behind, giving
  // -03'30'.
  auto t = local_days{2026y / 3 / 5} + 8h + 4min + 9s;
  Caz cazuri[] = {
      {t, -12600s, "D:20260305080409-03'30'"},
      {t, 0s, "D:20260305080409+00'00'"},
      {t, 7200s, "D:20260305080409+02'00'"},
      {t, 3661s, "D:20260305080409+01'01'"},  // seconds of the offset dropped
      {local_days{1999y / 12 / 31} + 23h + 59min + 59s, 19800s, "D:19991231235959+05'30'"},
  };
  for (auto& c : cazuri) EXPECT_EQ(formateaza_data_pdf(c.moment, c.decalaj), c.asteptat);
}

TEST(TextPdf, InHex) {
  EXPECT_EQ(in_hex(std::vector<std::uint8_t>{0, 171, 255}), "00abff");
  EXPECT_EQ(in_hex(std::vector<std::uint8_t>{}), "");
}

TEST(TextPdf, TexteleErorilor) {
  struct Caz {
    EroarePdf e;
    std::string text;
  };
  // Each kind has a fixed message, except Semnare, which returns the text it carries.
  Caz cazuri[] = {
      {{EroarePdf::PdfInvalid{}}, "documentul nu e un PDF valid"},
      {{EroarePdf::FaraPagini{}}, "documentul nu are nicio pagină"},
      {{EroarePdf::LocNegasit{}}, "locul rezervat semnăturii nu a fost găsit în document"},
      {{EroarePdf::SemnaturaPreaMare{}}, "semnătura e prea mare pentru locul rezervat"},
      {{EroarePdf::Semnare{"PIN-ul tokenului e greșit"}}, "PIN-ul tokenului e greșit"},
      {{EroarePdf::CertificatNemodificabil{}},
       "documentul este certificat și nu permite modificări"},
      {{EroarePdf::Criptat{}}, "documentul este protejat cu parolă și nu poate fi semnat"},
  };
  for (auto& c : cazuri) EXPECT_EQ(c.e.text(), c.text);
}

}  // namespace
