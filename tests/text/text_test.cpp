// The one UTF-8 repair and the one white-space rule of the program.

#include "text/text.h"

#include <gtest/gtest.h>

namespace ziri::text {
namespace {

constexpr const char* R = "\xEF\xBF\xBD";  // U+FFFD

// Repeats R n times, so an expected output reads as a count of replacement characters.
std::string de(int n) {
  std::string t;
  for (int i = 0; i < n; ++i) t += R;
  return t;
}

// A cut-short prefix that a valid sequence could still continue counts once ("four-byte cut short"
// gives de(1)). Each byte that no valid sequence can hold counts alone, as in the overlong,
// surrogate and above-range cases. The byte that ends a cut-short prefix is examined afresh, so
// "cut short then valid" keeps its valid pair.
TEST(Utf8CuInlocuire, OneReplacementPerMaximalSubpart) {
  struct Caz {
    const char* ce;
    std::string intrare;
    std::string iesire;
  };
  // Inputs holding NUL are built with an explicit length, since a plain literal would end at the
  // NUL. Literals are split where a hex digit follows, because a hex escape would otherwise
  // swallow it.
  const Caz cazuri[] = {
      {"ASCII and NUL", std::string("a\0b", 3), std::string("a\0b", 3)},
      {"valid of every length", "a\xC8\x99\xE2\x82\xAC\xF0\x9F\x98\x80",
       "a\xC8\x99\xE2\x82\xAC\xF0\x9F\x98\x80"},
      {"highest code point", "\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"},
      {"two lone continuation bytes", "\x80\x80", de(2)},
      {"overlong slash", "\xC0\xAF", de(2)},
      {"overlong three-byte", "\xE0\x80\xAF", de(3)},
      {"overlong four-byte", "\xF0\x80\x80\xAF", de(4)},
      {"surrogate", "\xED\xA0\x80", de(3)},
      {"above U+10FFFF", "\xF4\x90\x80\x80", de(4)},
      {"lead bytes that never start", "\xF5\xFE\xFF", de(3)},
      {"two-byte cut short", "a\xC8", "a" + de(1)},
      {"three-byte cut short",
       "\xE2\x82"
       "c",
       de(1) + "c"},
      {"four-byte cut short", "\xF0\x9F\x98", de(1)},
      {"cut short then valid", "\xF0\x9F\xC8\x99", de(1) + "\xC8\x99"},
      {"cut short then a lone continuation", "\xE2\x82\xAC\x80", "\xE2\x82\xAC" + de(1)},
      {"a lead byte after a lead byte", "\xE2\xE2\x82\xAC", de(1) + "\xE2\x82\xAC"},
      {"empty", "", ""},
  };
  // EXPECT rather than ASSERT, so every case runs and each failure names its case.
  for (const auto& c : cazuri) EXPECT_EQ(utf8_cu_inlocuire(c.intrare), c.iesire) << c.ce;
}

TEST(FaraSpatii, UnicodeWhiteSpaceAtTheEnds) {
  struct Caz {
    const char* ce;
    std::string intrare;
    std::string fara_la_inceput;
    std::string fara;
  };
  // Each case gives the result of trimming the front only and of trimming both ends. Zero-width
  // space and byte order mark are not trimmed, and a byte that does not start a well-formed
  // sequence stops trimming instead of being skipped.
  const Caz cazuri[] = {
      {"ASCII", " \t\r\n\v\fa b\t ", "a b\t ", "a b"},
      {"no-break and ideographic",
       "\xC2\xA0"
       "Ana\xE3\x80\x80",
       "Ana\xE3\x80\x80", "Ana"},
      {"next line, ogham, thin, line and paragraph",
       "\xC2\x85\xE1\x9A\x80x\xE2\x80\x89\xE2\x80\xA8\xE2\x80\xA9",
       "x\xE2\x80\x89\xE2\x80\xA8\xE2\x80\xA9", "x"},
      {"narrow and medium mathematical", "\xE2\x80\xAF\xE2\x81\x9Fy\xE2\x80\x80\xE2\x80\x8A",
       "y\xE2\x80\x80\xE2\x80\x8A", "y"},
      {"zero width space is not white space", "\xE2\x80\x8Bz\xE2\x80\x8B",
       "\xE2\x80\x8Bz\xE2\x80\x8B", "\xE2\x80\x8Bz\xE2\x80\x8B"},
      {"byte order mark is not white space", "\xEF\xBB\xBFz", "\xEF\xBB\xBFz", "\xEF\xBB\xBFz"},
      {"inner space stays",
       "a\xC2\xA0"
       "b",
       "a\xC2\xA0"
       "b",
       "a\xC2\xA0"
       "b"},
      {"a lone continuation byte stops it", "\xA0 a \x80", "\xA0 a \x80", "\xA0 a \x80"},
      {"a broken space is no space", "\xE2\x80 a", "\xE2\x80 a", "\xE2\x80 a"},
      {"only white space", " \xC2\xA0\t", "", ""},
      {"empty", "", "", ""},
  };
  for (const auto& c : cazuri) {
    EXPECT_EQ(fara_spatii_la_inceput(c.intrare), c.fara_la_inceput) << c.ce;
    EXPECT_EQ(fara_spatii(c.intrare), c.fara) << c.ce;
  }
}

// caracter_la decodes the character starting at byte index i into its code point and byte length.
// Malformed, cut-short, continuation-byte and end positions yield no value.
TEST(CaracterLa, DecodesOnlyWellFormedSequences) {
  struct Caz {
    const char* ce;
    std::string text;
    std::size_t i;
    std::optional<Caracter> asteptat;
  };
  const Caz cazuri[] = {
      {"ASCII", "ab", 1, Caracter{U'b', 1}},
      {"s comma below", "\xC8\x99", 0, Caracter{0x0219, 2}},
      {"three bytes", "x\xE2\x82\xAC", 1, Caracter{0x20AC, 3}},
      {"four bytes", "\xF0\x9F\x98\x80", 0, Caracter{0x1F600, 4}},
      {"overlong", "\xC0\xAF", 0, std::nullopt},
      {"surrogate", "\xED\xA0\x80", 0, std::nullopt},
      {"cut short", "\xE2\x82", 0, std::nullopt},
      {"a continuation byte", "\x80", 0, std::nullopt},
      {"past the end", "a", 1, std::nullopt},
  };
  for (const auto& c : cazuri) {
    auto r = caracter_la(c.text, c.i);
    // ASSERT ends the test on a presence mismatch, so the dereferences below run only when both
    // values exist.
    ASSERT_EQ(r.has_value(), c.asteptat.has_value()) << c.ce;
    if (r) {
      EXPECT_EQ(r->cod, c.asteptat->cod) << c.ce;
      EXPECT_EQ(r->lungime, c.asteptat->lungime) << c.ce;
    }
  }
}

// The limit counts characters: 3 keeps two two-byte characters and "a", five bytes in all.
TEST(PrimeleCaractere, CountsCharactersNotBytes) {
  EXPECT_EQ(primele_caractere("\xC8\x99\xC8\x9B"
                              "abc",
                              3),
            "\xC8\x99\xC8\x9B"
            "a");
  // A limit above the character count returns the whole text.
  EXPECT_EQ(primele_caractere("ab", 6), "ab");
  // A byte index is a character start at 0 and at the text's end, but not inside a multi-byte
  // sequence.
  EXPECT_TRUE(inceput_de_caracter("\xC8\x99", 0));
  EXPECT_FALSE(inceput_de_caracter("\xC8\x99", 1));
  EXPECT_TRUE(inceput_de_caracter("\xC8\x99", 2));
}

TEST(JsonAscii, TheSameValueInAsciiAlone) {
  struct Caz {
    std::string ce;
    std::string text;
    std::string asteptat;
  };
  const Caz cazuri[] = {
      {"ASCII as it is", R"({"ok":["a\u00e9\n",1]})", R"({"ok":["a\u00e9\n",1]})"},
      {"two bytes", "\"\xC8\x99\xC8\x9B\"", R"("\u0219\u021b")"},
      {"three bytes", "\"\xE2\x82\xAC\"", R"("\u20ac")"},
      {"four bytes, a surrogate pair", "\"\xF0\x9F\x98\x80\"", R"("\ud83d\ude00")"},
      {"U+10FFFF", "\"\xF4\x8F\xBF\xBF\"", R"("\udbff\udfff")"},
      {"DEL stays", "\"\x7F\"", "\"\x7F\""},
      {"broken sequences repaired", "\"\xC0\xAF\xE2\x82\"", R"("\ufffd\ufffd\ufffd")"},
  };
  for (const auto& c : cazuri) EXPECT_EQ(json_ascii(c.text), c.asteptat) << c.ce;
}

TEST(FaraSpatiiAscii, AHeaderValueWithoutItsLineEnd) {
  // Only ASCII blanks go: leading space and tab, and trailing space, tab and the CR LF line end.
  EXPECT_EQ(fara_spatii_ascii(" \t/a b \t\r\n"), "/a b");
  EXPECT_EQ(fara_spatii_ascii("\r/a"), "\r/a");  // a CR in front is not the line end
  // A non-ASCII no-break space is not trimmed.
  EXPECT_EQ(fara_spatii_ascii("\xC2\xA0x"), "\xC2\xA0x");
}

}  // namespace
}  // namespace ziri::text
