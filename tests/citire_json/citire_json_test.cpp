// Reading a whole JSON text under the nesting limit, and wiping what was read
// (the wipe itself is secret::sterge).

#include "citire_json/citire_json.h"

#include <gtest/gtest.h>

#include "secret/secret.h"

namespace ziri::citire_json {
namespace {

// Builds k nested levels from the outside in, alternating an array and an object under key a, then
// adds the core, then the closers in reverse order. For example, adanc(3, "1") traces to
// [{"a":[1]}]. With an empty core, the innermost level is an empty array when k is odd and an
// object key with no value when k is even, so the cases give a core to an even k when they want it
// read.
std::string adanc(std::size_t k, std::string_view miez = "") {
  std::string t;
  for (std::size_t i = 0; i < k; ++i) t += i % 2 ? "{\"a\":" : "[";
  t += miez;
  for (std::size_t i = k; i-- > 0;) t += i % 2 ? "}" : "]";
  return t;
}

// Depth 64 is the largest depth accepted, and 65 fails with PreaAdanc. The million unclosed
// brackets fail the same way rather than with Sintaxa, so the depth is checked while the text is
// read, not after a complete value is found.
TEST(Parseaza, NestingLimitHoldsWhileReading) {
  struct Caz {
    std::string ce;
    std::string text;
    std::optional<EroareParsare> eroare;
  };
  const Caz cazuri[] = {
      {"63 levels", adanc(63, "1"), {}},
      {"64 levels", adanc(64, "\"x\""), {}},
      {"65 levels", adanc(65), EroareParsare::PreaAdanc},
      {"a million levels", adanc(1'000'000), EroareParsare::PreaAdanc},
      {"a million unclosed levels", std::string(1'000'000, '['), EroareParsare::PreaAdanc},
      {"64 levels side by side", "[" + adanc(63) + "," + adanc(63) + "]", {}},
      {"64 levels then junk", adanc(64) + "x", EroareParsare::Sintaxa},
      {"broken", "{\"a\":", EroareParsare::Sintaxa},
      {"empty", "", EroareParsare::Sintaxa},
      {"a scalar", "5", {}},
  };
  // Each text is read both into the default Json type and into nlohmann::json, and the two must
  // agree on success and on the error kind.
  for (const auto& c : cazuri) {
    auto ordonat = parseaza(c.text);
    auto simplu = parseaza<nlohmann::json>(c.text);
    if (c.eroare) {
      ASSERT_FALSE(ordonat) << c.ce;
      EXPECT_EQ(ordonat.error(), *c.eroare) << c.ce;
      ASSERT_FALSE(simplu) << c.ce;
      EXPECT_EQ(simplu.error(), *c.eroare) << c.ce;
    } else {
      ASSERT_TRUE(ordonat) << c.ce;
      ASSERT_TRUE(simplu) << c.ce;
      // The value is what the library alone reads: dump and compare.
      EXPECT_EQ(ordonat->dump(), Json::parse(c.text).dump()) << c.ce;
      EXPECT_EQ(simplu->dump(), nlohmann::json::parse(c.text).dump()) << c.ce;
    }
  }
}

// The reading meant for texts with secrets gives what parseaza gives, also
// for texts that would close its frame early or put values beside it.
TEST(ParseazaFaraUrme, CitesteCaParseaza) {
  const std::string texte[] = {
      R"({"parola":"p","pin":"1234","slot":7,"ids":["a","b"],"x":null})",
      "5",
      R"("un text")",
      " \n\tnull\t ",
      "\xEF\xBB\xBF{\"a\":1}",
      R"({"cheie":"valoare \" cu \\ escape \u0103"})",
      adanc(64, "\"x\""),
      adanc(65),
      adanc(1'000'000),
      "1,2",
      R"("a","b")",
      R"("a"],["b")",
      R"({"a":1},{"b":2})",
      "]",
      "[",
      ",",
      "",
      "  ",
      R"({"a":1} x)",
      R"({"a":)",
  };
  for (const auto& t : texte) {
    SCOPED_TRACE(t.substr(0, 80));
    auto asteptat = parseaza(t);
    auto citit = parseaza_fara_urme(t);
    // Presence is compared first, and the test stops there on a mismatch, because the code below
    // dereferences the value or the error of one side only.
    ASSERT_EQ(citit.has_value(), asteptat.has_value());
    if (asteptat)
      EXPECT_EQ(citit->dump(), asteptat->dump());
    else
      EXPECT_EQ(citit.error(), asteptat.error());
  }
}

// A record with one field of each kind the readers handle: a string, a nullable string, a signed
// 64-bit integer and unsigned integers of 8 and 32 bits. The defaulted == lets the scan's record
// be compared with the library's.
struct Proba {
  std::string a;
  std::optional<std::string> b;
  std::int64_t c = 0;
  std::uint8_t d = 0;
  std::uint32_t e = 0;
  std::string f;

  bool operator==(const Proba&) const = default;
};

// The table ties each JSON key to its member. f is the only entry given false, and the cases that
// leave f out still pass the scan, while the case that leaves out e does not.
constexpr CampDe<Proba> kProba[] = {
    {"a", &Proba::a}, {"b", &Proba::b}, {"c", &Proba::c},
    {"d", &Proba::d}, {"e", &Proba::e}, {"f", &Proba::f, false},
};

// Prints a failure with every part of the error (the kind as a number, mesaj, citit and
// descriere), and a success with strings quoted and escaped by {:?}. Two readers therefore print
// alike only when they also fail in the same way.
std::string afiseaza(const std::expected<Proba, EroareInregistrare>& r) {
  if (!r)
    return fmt::format("error {} '{}' at {} ({})", static_cast<int>(r.error().fel), r.error().mesaj,
                       r.error().citit, r.error().descriere);
  return fmt::format("a={:?} b={} c={} d={} e={} f={:?}", r->a,
                     r->b ? fmt::format("{:?}", *r->b) : "null", r->c, r->d, r->e, r->f);
}

// The direct scan must give what the library's reader gives, and leave to
// it every text it can't take whole.
TEST(InregistrareSimpla, CitesteCaBiblioteca) {
  struct Caz {
    std::string ce;
    std::string text;
    bool simplu;  // the scan takes it
  };
  // rest fills the fields after a. cu_a puts its argument as the value of a, so cu_a("\"z\"")
  // gives {"a":"z","b":null,"c":1,"d":2,"e":3}. cu sets a to "x" and appends the given fields, so
  // each case changes one thing.
  const std::string rest = R"("b":null,"c":1,"d":2,"e":3)";
  auto cu_a = [&](std::string_view a) { return "{\"a\":" + std::string(a) + "," + rest + "}"; };
  auto cu = [](std::string_view campuri) { return "{\"a\":\"x\"," + std::string(campuri) + "}"; };
  const Caz cazuri[] = {
      {"compact", R"({"a":"x","b":"y","c":-5,"d":255,"e":7,"f":"z"})", true},
      {"fields in any order", R"({"e":7,"f":"z","d":255,"c":-5,"b":"y","a":"x"})", true},
      {"white space", " {\t\"a\" : \"x\" ,\r\n\"b\" :null, \"c\":0,\"d\":0 ,\"e\":0 } \n", true},
      {"escapes", cu_a(R"("\"\\\/\b\f\n\r\t\u0041\u00e9\u20AC\u0000.")"), true},
      {"UTF-8 of 2 to 4 bytes", cu_a("\"\xC8\x99\xE2\x82\xAC\xF0\x9F\x98\x80\x7F\""), true},
      {"surrogate pair", cu_a(R"("\ud83d\ude00")"), false},
      {"lone low surrogate", cu_a(R"("\udc00")"), false},
      {"short \\u", cu_a(R"("\u12")"), false},
      {"bad hex", cu_a(R"("\u12g4")"), false},
      {"unknown escape", cu_a(R"("\x")"), false},
      {"raw control character", cu_a("\"a\x01\""), false},
      {"raw new line", cu_a("\"a\nb\""), false},
      {"broken UTF-8", cu_a("\"\xC3(\""), false},
      {"overlong UTF-8", cu_a("\"\xC0\xAF\""), false},
      {"UTF-8 surrogate", cu_a("\"\xED\xA0\x80\""), false},
      {"past U+10FFFF", cu_a("\"\xF4\x90\x80\x80\""), false},
      {"cut UTF-8", cu_a("\"\xE2\x82\""), false},
      {"i64 minimum", cu(R"("b":null,"c":-9223372036854775808,"d":0,"e":0)"), true},
      {"i64 maximum", cu(R"("b":null,"c":9223372036854775807,"d":0,"e":0)"), true},
      {"above i64", cu(R"("b":null,"c":9223372036854775808,"d":0,"e":0)"), false},
      {"below i64", cu(R"("b":null,"c":-9223372036854775809,"d":0,"e":0)"), false},
      {"above u64", cu(R"("b":null,"c":18446744073709551616,"d":0,"e":0)"), false},
      {"minus zero", cu(R"("b":null,"c":-0,"d":0,"e":0)"), true},
      {"minus zero unsigned", cu(R"("b":null,"c":0,"d":-0,"e":0)"), false},
      {"above u8", cu(R"("b":null,"c":0,"d":256,"e":0)"), false},
      {"u32 maximum", cu(R"("b":null,"c":0,"d":0,"e":4294967295)"), true},
      {"leading zero", cu(R"("b":null,"c":01,"d":0,"e":0)"), false},
      {"fraction", cu(R"("b":null,"c":1.0,"d":0,"e":0)"), false},
      {"exponent", cu(R"("b":null,"c":1e2,"d":0,"e":0)"), false},
      {"lone minus", cu(R"("b":null,"c":-,"d":0,"e":0)"), false},
      {"string for an integer", cu(R"("b":null,"c":"1","d":0,"e":0)"), false},
      {"null for a string", R"({"a":null,"b":null,"c":1,"d":2,"e":3})", false},
      {"boolean", cu(R"("b":true,"c":0,"d":0,"e":0)"), false},
      {"nul", cu(R"("b":nul,"c":0,"d":0,"e":0)"), false},
      {"nullx", cu(R"("b":nullx,"c":0,"d":0,"e":0)"), false},
      {"duplicate key", cu(R"("a":"y","b":null,"c":0,"d":0,"e":0)"), false},
      {"unknown key", cu(R"("z":[1,{"q":2}],"b":null,"c":0,"d":0,"e":0)"), false},
      {"key with a space", cu(R"("b ":null,"b":null,"c":0,"d":0,"e":0)"), false},
      {"escaped key", R"({"\u0061":"x","b":null,"c":1,"d":2,"e":3})", false},
      {"missing field", cu(R"("b":null,"c":0,"d":0)"), false},
      {"empty object", "{}", false},
      {"trailing comma", cu(R"("b":null,"c":0,"d":0,"e":0,)"), false},
      {"after the value", cu(R"("b":null,"c":0,"d":0,"e":0)") + "x", false},
      {"second value", cu(R"("b":null,"c":0,"d":0,"e":0)") + "{}", false},
      {"cut short", R"({"a":"x","b":null,"c":0,"d":0,"e":)", false},
      {"byte order mark", "\xEF\xBB\xBF" + cu(R"("b":null,"c":0,"d":0,"e":0)"), false},
      {"array form", R"(["x",null,1,2,3])", false},
      {"not a record", "5", false},
      {"empty", "", false},
  };
  for (const auto& c : cazuri) {
    // poz comes back as the place where the scan stopped. The text counts as taken only if the
    // scan succeeds and nothing but white space follows, so text after the record is not taken.
    std::size_t poz = 0;
    auto simplu = citeste_simplu(c.text, poz, kProba);
    const bool luat = simplu && doar_spatii(c.text, poz);
    EXPECT_EQ(luat, c.simplu) << c.ce;
    auto biblioteca = citeste_inregistrare_cu_biblioteca(c.text, kProba, "Proba");
    // When the scan takes a text, the library must read it too and give an equal record; when the
    // scan does not, this check asks nothing of the library.
    if (luat) {
      ASSERT_TRUE(biblioteca) << c.ce << ": " << afiseaza(biblioteca);
      EXPECT_EQ(*simplu, *biblioteca) << c.ce;
    }
    // Whether or not the scan took the text, citeste_inregistrare must print exactly as the
    // library's reader does, error details included.
    EXPECT_EQ(afiseaza(citeste_inregistrare(c.text, kProba, "Proba")), afiseaza(biblioteca))
        << c.ce;
  }
}

TEST(StergeJson, WipesEveryStringOfAnyDepth) {
  struct Caz {
    std::string ce;
    std::size_t adancime;
  };
  // The million-level case checks that the wipe reaches a string however deep it lies.
  const Caz cazuri[] = {{"flat", 1}, {"64 levels", 64}, {"a million levels", 1'000'000}};
  for (const auto& c : cazuri) {
    // The 2'000'000 limit is what lets the million-level text be read; the first test shows a text
    // this deep failing with PreaAdanc.
    auto v = parseaza(adanc(c.adancime, "\"secret-1234\""), 2'000'000);
    ASSERT_TRUE(v) << c.ce;
    // Follows the first child down to the leaf. For an object, begin() points at the value, so in
    // each case the leaf is the "secret-1234" string.
    Json* frunza = &*v;
    while (frunza->is_structured()) frunza = &*frunza->begin();
    // The string's storage and capacity are noted before the wipe so the same bytes can be
    // examined after it: the string must then be empty, and no part of its former capacity may
    // still hold secret.
    const std::string& s = frunza->get_ref<const std::string&>();
    const char* octeti = s.data();
    std::size_t loc = s.capacity();
    secret::sterge(*v);
    EXPECT_TRUE(s.empty()) << c.ce;
    EXPECT_EQ(std::string(octeti, loc).find("secret"), std::string::npos) << c.ce;
  }
}

}  // namespace
}  // namespace ziri::citire_json
