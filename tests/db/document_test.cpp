/*
 * Checks Document's JSON writer and reader. serialize must give compact text with the fields in a
 * fixed order, null for each empty optional, and the same bytes the nlohmann writer gives from
 * json(). deserialize takes either an object or a 14-element array in the same field order. It
 * returns an expected-like result whose error text is compared by prefix. The helper obiect builds
 * object texts that are valid except for the changes a case asks for.
 */
#include <gtest/gtest.h>

#include <limits>

#include "db/db.h"

namespace ziri::db {
namespace {

// The title holds a quote, a newline, a tab and byte 0x01, so the written form must use every kind
// of escape. numar, data and mesaj_eroare stay empty, so they are written as null.
Document exemplu() {
  Document d;
  d.id = "65a1b2c3d4e5f60718293a4b";
  d.tip = "CONS";
  d.tip_eticheta = "Consimțământ";
  d.titlu = "Acord \"părinte\"\nlinia doi\t\x01";
  d.copil = "Ionuț Popescu";
  d.scoala = "Școala Gimnazială nr. 3";
  d.fisier = "acord.pdf";
  d.mime = "application/pdf";
  d.marime = 12345;
  d.stare = "de_semnat";
  d.actualizat = 1700000000;
  return d;
}

TEST(Document, FormaScrisa) {
  auto d = exemplu();
  auto text = d.serialize();
  EXPECT_EQ(text,
            R"({"id":"65a1b2c3d4e5f60718293a4b","tip":"CONS","tip_eticheta":"Consimțământ",)"
            R"("titlu":"Acord \"părinte\"\nlinia doi\t\u0001","copil":"Ionuț Popescu",)"
            R"("scoala":"Școala Gimnazială nr. 3","numar":null,"data":null,"fisier":"acord.pdf",)"
            R"("mime":"application/pdf","marime":12345,"stare":"de_semnat","mesaj_eroare":null,)"
            R"("actualizat":1700000000})");
  // The round trip must give a document equal to the original under operator==.
  auto inapoi = Document::deserialize(text);
  ASSERT_TRUE(inapoi) << inapoi.error();
  EXPECT_EQ(*inapoi, d);
  // Filling the optionals and using a negative marime checks that these also survive a round trip.
  d.numar = "12/2024";
  d.data = "2024-03-01";
  d.mesaj_eroare = "eroare";
  d.marime = -1;
  EXPECT_EQ(*Document::deserialize(d.serialize()), d);
}

// Members of a valid object, one per field, to leave out or replace.
std::string obiect(std::initializer_list<std::pair<std::string, std::string>> schimbari,
                   std::initializer_list<std::string> fara = {}) {
  // m starts as a complete valid object with one member per field. Each change in schimbari
  // replaces a member's value in place, or is appended after the fourteen if the key is new.
  // Members named in fara are skipped when writing. For example, obiect({{"nou","[]"}}) gives the
  // fourteen members and then "nou":[].
  std::vector<std::pair<std::string, std::string>> m = {
      {"id", R"("a")"},         {"tip", R"("T")"},   {"tip_eticheta", R"("E")"},
      {"titlu", R"("t")"},      {"copil", R"("c")"}, {"scoala", R"("s")"},
      {"numar", "null"},        {"data", R"("d")"},  {"fisier", R"("f")"},
      {"mime", R"("m")"},       {"marime", "5"},     {"stare", R"("x")"},
      {"mesaj_eroare", "null"}, {"actualizat", "9"}};
  for (const auto& [k, v] : schimbari) {
    bool gasit = false;
    for (auto& p : m)
      if (p.first == k) p.second = v, gasit = true;
    if (!gasit) m.emplace_back(k, v);
  }
  std::string t = "{";
  for (const auto& [k, v] : m) {
    if (std::find(fara.begin(), fara.end(), k) != fara.end()) continue;
    // A comma is added only once t holds more than the opening brace, so no leading comma is
    // written when earlier members were skipped.
    t += (t.size() > 1 ? "," : "") + ("\"" + k + "\":" + v);
  }
  return t + "}";
}

// The text is written without the library's tree, so it must be the very
// bytes the library's writer gives: every escape, every UTF-8 length, and
// broken UTF-8 repaired the library's way, in any field.
TEST(Document, ScrisLaFelCaBiblioteca) {
  std::string toate_controalele;
  // All 32 control bytes, 0 through 0x1f.
  for (int c = 0; c < 0x20; ++c) toate_controalele.push_back(static_cast<char>(c));
  // The last entry gives its length, 14, explicitly so the string keeps the embedded NUL and what
  // follows it.
  const std::string texte[] = {
      "",
      toate_controalele,
      "\"\\/\x7f",
      "ș ț Ș Ț ă î â — € 𝄞 😀",
      "\xef\xbb\xbf la început",
      "\x80",
      "a\xc0\xafb",
      "\xed\xa0\x80",
      "\xe2\x82",
      "\xf4\x90\x80\x80",
      "\xf0\x9f\x98",
      "ok\xff\xfe",
      std::string("nul\0la mijloc", 14),
  };
  // Each text goes into five places in turn: titlu, copil, id, numar (set to "1" first so it can
  // be dereferenced), and stare together with mesaj_eroare.
  for (const auto& t : texte)
    for (int camp = 0; camp < 5; ++camp) {
      auto d = exemplu();
      d.numar = "1";
      (camp == 0   ? d.titlu
       : camp == 1 ? d.copil
       : camp == 2 ? d.id
       : camp == 3 ? *d.numar
                   : d.stare) = t;
      if (camp == 4) d.mesaj_eroare = t;
      // The reference is a compact dump (indent -1) with no ASCII escaping and the replace handler
      // for bytes that are not valid UTF-8.
      EXPECT_EQ(d.serialize(),
                d.json().dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace))
          << camp << " " << t;
    }
  // The integer extremes go into both numeric fields at once.
  for (std::int64_t n :
       {std::int64_t{0}, std::int64_t{-1}, std::numeric_limits<std::int64_t>::min(),
        std::numeric_limits<std::int64_t>::max()}) {
    auto d = exemplu();
    d.marime = n;
    d.actualizat = n;
    EXPECT_EQ(d.serialize(),
              d.json().dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace))
        << n;
  }
}

TEST(Document, Cititorul) {
  struct Caz {
    const char* ce;
    std::string text;
    std::string eroare;  // empty: reads; otherwise the start of the message
  };
  // The array form with the same values as obiect({}). The last line of the test checks that both
  // read to equal documents.
  const std::string tablou14 = R"(["a","T","E","t","c","s",null,"d","f","m",5,"x",null,9])";
  // adanc(k) is k nested empty arrays. Inside the object this adds one level, so adanc(62) is 63
  // deep. 64 levels read, and 65 hit the limit.
  auto adanc = [](std::size_t k) { return std::string(k, '[') + std::string(k, ']'); };
  const Caz cazuri[] = {
      {"63 levels deep", obiect({{"nou", adanc(62)}}), ""},
      {"64 levels deep", obiect({{"nou", adanc(63)}}), ""},
      {"65 levels deep", obiect({{"nou", adanc(64)}}), "recursion limit exceeded at line 1 column"},
      {"a million levels deep", obiect({{"nou", adanc(999'999)}}), "recursion limit exceeded"},
      {"complete", obiect({}), ""},
      {"without tip_eticheta", obiect({}, {"tip_eticheta"}), ""},
      {"without the optional texts", obiect({}, {"numar", "data", "mesaj_eroare"}), ""},
      {"extra key", obiect({{"nou", R"({"a":[1,2,{"b":null}]})"}}), ""},
      {"white space around", " \r\n\t" + obiect({}) + "\n ", ""},
      {"marime -1", obiect({{"marime", "-1"}}), ""},
      {"array form", tablou14, ""},
      {"tip_eticheta null", obiect({{"tip_eticheta", "null"}}),
       "invalid type: null, expected a string at line 1 column"},
      {"without titlu", obiect({}, {"titlu"}), "missing field `titlu` at line 1 column"},
      {"without titlu and stare", obiect({}, {"titlu", "stare"}), "missing field `titlu`"},
      {"without actualizat", obiect({}, {"actualizat"}), "missing field `actualizat`"},
      {"id twice", obiect({}).replace(1, 0, R"("id":"b",)"), "duplicate field `id`"},
      {"marime 1.5", obiect({{"marime", "1.5"}}),
       "invalid type: floating point `1.5`, expected i64"},
      {"marime as a string", obiect({{"marime", R"("12")"}}),
       "invalid type: string \"12\", expected i64"},
      {"marime 2^63", obiect({{"marime", "9223372036854775808"}}),
       "invalid value: integer `9223372036854775808`, expected i64"},
      {"numar as a number", obiect({{"numar", "3"}}),
       "invalid type: integer `3`, expected a string"},
      {"titlu as an object", obiect({{"titlu", "{}"}}), "invalid type: map, expected a string"},
      {"array of 13", R"(["a","T","E","t","c","s",null,"d","f","m",5,"x",null])",
       "invalid length 13, expected struct Document with 14 elements"},
      {"array of 15", tablou14.substr(0, tablou14.size() - 1) + ",1]", "trailing characters"},
      {"a string", R"("doc")", "invalid type: string \"doc\", expected struct Document"},
      {"null", "null", "invalid type: null, expected struct Document"},
      {"text after the object", obiect({}) + " x", "trailing characters"},
      {"truncated", obiect({}).substr(0, 30), "parse error"},
  };
  // An empty eroare means the text must read. Otherwise reading must fail, and the message must
  // start with the given prefix.
  for (const auto& c : cazuri) {
    auto d = Document::deserialize(c.text);
    if (c.eroare.empty()) {
      EXPECT_TRUE(d) << c.ce << ": " << d.error();
      continue;
    }
    ASSERT_FALSE(d) << c.ce;
    EXPECT_TRUE(d.error().starts_with(c.eroare)) << c.ce << ": " << d.error();
  }
  // A missing tip_eticheta reads as an empty string and a missing data as an empty optional, while
  // an explicit null tip_eticheta is refused above.
  auto fara = Document::deserialize(obiect({}, {"tip_eticheta", "data"}));
  ASSERT_TRUE(fara);
  EXPECT_EQ(fara->tip_eticheta, "");
  EXPECT_FALSE(fara->data);
  EXPECT_EQ(*Document::deserialize(tablou14), *Document::deserialize(obiect({})));
}

}  // namespace
}  // namespace ziri::db
