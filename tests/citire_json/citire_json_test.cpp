// Reading a whole JSON text under the nesting limit, and wiping what was read
// (the wipe itself is secret::sterge).

#include "citire_json/citire_json.h"

#include <gtest/gtest.h>

#include "secret/secret.h"

namespace ziri::citire_json {
namespace {

std::string adanc(std::size_t k, std::string_view miez = "") {
  std::string t;
  for (std::size_t i = 0; i < k; ++i) t += i % 2 ? "{\"a\":" : "[";
  t += miez;
  for (std::size_t i = k; i-- > 0;) t += i % 2 ? "}" : "]";
  return t;
}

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
    ASSERT_EQ(citit.has_value(), asteptat.has_value());
    if (asteptat)
      EXPECT_EQ(citit->dump(), asteptat->dump());
    else
      EXPECT_EQ(citit.error(), asteptat.error());
  }
}

TEST(StergeJson, WipesEveryStringOfAnyDepth) {
  struct Caz {
    std::string ce;
    std::size_t adancime;
  };
  const Caz cazuri[] = {{"flat", 1}, {"64 levels", 64}, {"a million levels", 1'000'000}};
  for (const auto& c : cazuri) {
    auto v = parseaza(adanc(c.adancime, "\"secret-1234\""), 2'000'000);
    ASSERT_TRUE(v) << c.ce;
    Json* frunza = &*v;
    while (frunza->is_structured()) frunza = &*frunza->begin();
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
