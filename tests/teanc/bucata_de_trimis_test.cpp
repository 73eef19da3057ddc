/*
 * Checks that citeste_bucata_de_trimis reads a parsed JSON value into a BucataDeTrimis of tip, id
 * and pagini, from an object or from a three-element array. Inputs it refuses must return an error
 * whose text names the kind of fault and what was expected. Each case is parsed with nlohmann
 * ordered_json first, so only the reader's own checks are tested.
 */
#include <gtest/gtest.h>

#include "teanc/teanc.h"

namespace ziri::teanc {
namespace {

using Json = nlohmann::ordered_json;

TEST(CitesteBucataDeTrimis, Citite) {
  struct Caz {
    const char* json;
    BucataDeTrimis asteptat;
  };
  // Field order does not matter and unknown fields are skipped. Empty strings and lists are kept,
  // and pages keep their order and duplicates. 4294967295, the largest 32-bit unsigned value, is
  // accepted, and an array is read by position.
  std::vector<Caz> cazuri{
      {R"({"tip":"CERE","id":"abc","pagini":[1,2]})", {"CERE", "abc", {1, 2}}},
      {R"({"pagini":[1,2],"id":"abc","tip":"CERE"})", {"CERE", "abc", {1, 2}}},
      {R"({"tip":"CERE","eticheta":5,"complet":{"x":[]},"id":"abc","pagini":[1,2]})",
       {"CERE", "abc", {1, 2}}},
      {R"({"tip":"","id":"","pagini":[]})", {"", "", {}}},
      {R"({"tip":"eval","id":"x","pagini":[3,1,3]})", {"eval", "x", {3, 1, 3}}},
      {R"({"tip":"CERE","id":"x","pagini":[0,4294967295]})", {"CERE", "x", {0, 4294967295u}}},
      {R"(["CERE","abc",[1,2]])", {"CERE", "abc", {1, 2}}},
  };
  for (const auto& c : cazuri) {
    auto r = citeste_bucata_de_trimis(Json::parse(c.json));
    // ASSERT stops the test here, since the r-> reads below are not valid on an error result.
    ASSERT_TRUE(r) << c.json << ": " << r.error();
    EXPECT_EQ(r->tip, c.asteptat.tip) << c.json;
    EXPECT_EQ(r->id, c.asteptat.id) << c.json;
    EXPECT_EQ(r->pagini, c.asteptat.pagini) << c.json;
  }
}

TEST(CitesteBucataDeTrimis, Refuzate) {
  // Each error names its kind and what was expected.
  struct Caz {
    const char* json;
    std::vector<std::string> in_text;
  };
  // Pages below zero or above 4294967295 are invalid values, while floats and strings are invalid
  // types. An array needs exactly three elements, and null, numbers and bare strings are not a
  // struct at all.
  std::vector<Caz> cazuri{
      {R"({"tip":"CERE","pagini":[]})", {"missing field", "`id`"}},
      {R"({"id":"x"})", {"missing field", "`tip`"}},
      {R"({"id":5,"pagini":[]})", {"invalid type", "integer `5`", "a string"}},
      {R"({"tip":5,"id":"x","pagini":[]})", {"invalid type", "a string"}},
      {R"({"tip":"T","id":"x","pagini":[1.0]})", {"invalid type", "floating point"}},
      {R"({"tip":"T","id":"x","pagini":["1"]})", {"invalid type", "string \"1\""}},
      {R"({"tip":"T","id":"x","pagini":[-1]})", {"invalid value", "`-1`"}},
      {R"({"tip":"T","id":"x","pagini":[4294967296]})", {"invalid value", "`4294967296`"}},
      {R"({"tip":"T","id":"x","pagini":3})", {"invalid type", "a sequence"}},
      {R"(["CERE","abc",[1,2],4])", {"invalid length 4"}},
      {R"(["CERE","abc"])", {"invalid length 2", "struct BucataDeTrimis with 3 elements"}},
      {R"([])", {"invalid length 0", "struct BucataDeTrimis with 3 elements"}},
      {R"([5,"abc",[1]])", {"invalid type", "a string"}},
      {"null", {"invalid type", "expected struct BucataDeTrimis"}},
      {"7", {"invalid type", "expected struct BucataDeTrimis"}},
      {R"("CERE")", {"invalid type", "expected struct BucataDeTrimis"}},
  };
  for (const auto& c : cazuri) {
    auto r = citeste_bucata_de_trimis(Json::parse(c.json));
    ASSERT_FALSE(r) << c.json;
    // Each listed fragment only has to appear somewhere in the message, so the message may hold
    // more text than these.
    for (const auto& t : c.in_text)
      EXPECT_NE(r.error().find(t), std::string::npos) << c.json << " -> " << r.error();
  }
}

}  // namespace
}  // namespace ziri::teanc
