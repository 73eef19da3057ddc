/*
 * Tests that Cont writes its five string fields as JSON in a fixed key order and reads back an
 * equal value. It also checks that deserialize accepts reordered keys, unknown extra keys and a
 * five-element array. Missing, duplicate, mistyped or too deeply nested input is rejected with a
 * descriptive error. Finally it checks that RezultatAutentificare writes a "fel" tag naming its
 * variant before that variant's fields.
 */
#include <gtest/gtest.h>

#include "api/api.h"

using namespace ziri::api;

namespace {

// Shared expected value: every case marked as succeeding in citireaUnuiTextStocat must decode to
// exactly this account, diacritics included.
const Cont ion{"a1", "Ion Șțefănescu", "ion@x.ro", "parinte", "Școala 5"};

TEST(Cont, scrieCheileInOrdineSiCitesteInapoi) {
  EXPECT_EQ(
      ion.serialize().dump(),
      R"({"id":"a1","nume":"Ion Șțefănescu","email":"ion@x.ro","rol":"parinte","institutie":"Școala 5"})");
  EXPECT_EQ(Cont{}.serialize().dump(),
            R"({"id":"","nume":"","email":"","rol":"","institutie":""})");
  // The third account holds a quote, a backslash, a newline, a control byte and a lone brace, so
  // the round trip exercises string escaping.
  for (const Cont& c : {ion, Cont{}, Cont{"\"\\", "\n\x01", "ă", "", "}"}}) {
    auto citit = Cont::deserialize(c.serialize().dump());
    ASSERT_TRUE(citit) << citit.error();
    EXPECT_EQ(*citit, c);
  }
}

TEST(Cont, citireaUnuiTextStocat) {
  struct Caz {
    std::string text;
    bool reusit;
    std::string eroare_contine;
  };
  // Builds k nested empty arrays, e.g. adanc(2) gives "[[]]". Nested as the value of "x" inside
  // the object, 63 arrays is the deepest accepted and 64 hits the recursion limit.
  auto adanc = [](std::size_t k) { return std::string(k, '[') + std::string(k, ']'); };
  auto cu_x = [](const std::string& x) {
    return R"({"id":"a1","nume":"Ion Șțefănescu","email":"ion@x.ro","rol":"parinte","institutie":"Școala 5","x":)" +
           x + "}";
  };
  // Unknown keys such as x and y are skipped even when their values contain field names. Key
  // matching is case-sensitive, so "Id" leaves id missing.
  std::vector<Caz> cazuri{
      {cu_x(adanc(62)), true, ""},
      {cu_x(adanc(63)), true, ""},
      {cu_x(adanc(64)), false, "recursion limit exceeded"},
      {cu_x(adanc(999'999)), false, "recursion limit exceeded"},
      {R"( {"institutie":"Școala 5","rol":"parinte","email":"ion@x.ro","nume":"Ion Șțefănescu","id":"a1"} )",
       true, ""},
      {R"({"id":"a1","x":{"id":[1,{"nume":2}]},"nume":"Ion Șțefănescu","email":"ion@x.ro","rol":"parinte","y":null,"institutie":"Școala 5"})",
       true, ""},
      {R"(["a1","Ion Șțefănescu","ion@x.ro","parinte","Școala 5"])", true, ""},
      {R"({"id":"a1","nume":"n","email":"e","institutie":"i"})", false, "missing field `rol`"},
      {R"({"email":"e","institutie":"i"})", false, "missing field `id`"},
      {R"({"id":"a1","nume":"n","nume":"m","email":"e","rol":"r","institutie":"i"})", false,
       "duplicate field `nume`"},
      {R"({"id":"a1","nume":"n","email":null,"rol":"r","institutie":"i"})", false,
       "invalid type: null, expected a string"},
      {R"({"id":5,"nume":"n","email":"e","rol":"r","institutie":"i"})", false,
       "invalid type: integer `5`, expected a string"},
      {R"({"id":{},"nume":"n","email":"e","rol":"r","institutie":"i"})", false,
       "invalid type: map, expected a string"},
      {R"({"Id":"a1","nume":"n","email":"e","rol":"r","institutie":"i"})", false,
       "missing field `id`"},
      {R"(["a","b","c","d"])", false, "invalid length 4, expected struct Cont with 5 elements"},
      {R"(["a","b","c","d","e","f"])", false, "invalid length 6"},
      {R"(["a","b",3,"d","e"])", false, "invalid type: integer `3`, expected a string"},
      {R"("text")", false, "invalid type: string \"text\", expected struct Cont"},
      {"null", false, "expected struct Cont"},
      {R"({"id":"a","nume":"n","email":"e","rol":"r","institutie":"i"} x)", false, ""},
      {R"({"id":"a","nume":"n")", false, ""},
      {"", false, ""},
  };
  for (const auto& c : cazuri) {
    auto citit = Cont::deserialize(c.text);
    EXPECT_EQ(citit.has_value(), c.reusit) << c.text;
    // The value is compared only when the outcome matched expectation, since the check above
    // already reports a mismatch.
    if (c.reusit && citit) {
      EXPECT_EQ(*citit, ion) << c.text;
    }
    // An empty eroare_contine matches any message, so trailing text, truncated JSON and empty
    // input only need to fail.
    if (!c.reusit && !citit) {
      EXPECT_NE(citit.error().find(c.eroare_contine), std::string::npos)
          << c.text << " -> " << citit.error();
    }
  }
}

// fel names the variant and comes first, and an empty mesaj is still written.
TEST(RezultatAutentificare, scrieVariantaCuCheileInOrdine) {
  EXPECT_EQ((RezultatAutentificare{Necesita2FA{"email", ""}}).serialize().dump(),
            R"({"fel":"Necesita2FA","metoda":"email","mesaj":""})");
  EXPECT_EQ(
      (RezultatAutentificare{Autentificat{"t", ion}}).serialize().dump(),
      R"({"fel":"Autentificat","token":"t","cont":{"id":"a1","nume":"Ion Șțefănescu","email":"ion@x.ro","rol":"parinte","institutie":"Școala 5"}})");
}

}  // namespace
