/*
 * Tests how page codes of the form ZV1-type-id-page-total are parsed and built, and how type codes
 * map to labels, using tables of cases. Each table pairs an input with its expected result, or
 * std::nullopt for a rejection, and one loop compares every row. Streaming the input into the
 * assertion makes a failing row name itself. Taken together, the rows fix the case rules, the
 * numeric ranges, the accepted type codes (including the numbered annexes 1 to 9) and the
 * 24-hex-digit id shape.
 */
#include <gtest/gtest.h>

#include "teanc/teanc.h"

namespace ziri::teanc {
namespace {

// The lower-case id is the usual input. kIdMare is the same id in upper case, which is the form
// every parsed or built code is expected to hold.
constexpr const char* kId = "65a1f0c2b3d4e5f60718293a";
constexpr const char* kIdMare = "65A1F0C2B3D4E5F60718293A";

TEST(InterpreteazaCodul, Tabel) {
  struct Caz {
    std::string text;
    std::optional<CodPagina> asteptat;
  };
  const std::string id = kId;
  auto cod = [](std::string tip, std::uint32_t n, std::uint32_t N) {
    // Expected codes always carry the upper-case id, because the parser is expected to upper-case
    // the id whatever case it is given.
    return CodPagina{std::move(tip), kIdMare, n, N};
  };
  // Leading zeros count toward a three-digit limit: "02-003" passes and "0001" fails. Page 0, a
  // page above the total and a total of 1000 are all rejected. So are an id that is not exactly 24
  // hex digits, extra or doubled dashes, signs, a space inside a number, and type letters outside
  // ASCII.
  std::vector<Caz> cazuri{
      {" zv1-cerec-" + id + "-2-3\n", cod("CEREC", 2, 3)},
      {"ZV1-CEREC-" + id + "-02-003", cod("CEREC", 2, 3)},
      {"ZV1-CERE-" + id + "-999-999", cod("CERE", 999, 999)},
      {"ZV1-CERE-" + id + "-1-1", cod("CERE", 1, 1)},
      {"ZV1-CERE-" + id + "-0-3", std::nullopt},
      {"ZV1-CERE-" + id + "-0-0", std::nullopt},
      {"ZV1-CERE-" + id + "-4-3", std::nullopt},
      {"ZV1-CERE-" + id + "-1-1000", std::nullopt},
      {"ZV1-CERE-" + id + "-0001-2", std::nullopt},
      {"ZV1-CERE-" + id.substr(1) + "-1-2", std::nullopt},
      {"ZV1-CERE-" + id + "0-1-2", std::nullopt},
      {"ZV1-CERE-" + id.substr(1) + "G-1-2", std::nullopt},
      {"ZV1-CERE-" + id + "-1-2-", std::nullopt},
      {"ZV1-CERE--" + id + "-1-2", std::nullopt},
      {"-ZV1-CERE-" + id + "-1-2", std::nullopt},
      {"ZV1-CERE-" + id + "-1", std::nullopt},
      {"ZV2-CERE-" + id + "-1-2", std::nullopt},
      {"ZV-CERE-" + id + "-1-2", std::nullopt},
      {"ZV1X-CERE-" + id + "-1-2", std::nullopt},
      {"ZV1-CERE-" + id + "-+1-2", std::nullopt},
      {"ZV1-CERE-" + id + "-1-+2", std::nullopt},
      {"ZV1-CERE-" + id + "- 1-2", std::nullopt},
      {"ZV1-psia9-" + id + "-1-2", cod("PSIA9", 1, 2)},
      {"ZV1-PSIA0-" + id + "-1-2", std::nullopt},
      {"ZV1-PSIA10-" + id + "-1-2", std::nullopt},
      {"ZV1-CERTX-" + id + "-1-2", std::nullopt},
      {"ZV1-\u0218CERE-" + id + "-1-2", std::nullopt},
      {"ZV1-CÉRE-" + id + "-1-2", std::nullopt},
      // Unicode white space: dropped at the ends, fatal inside.
      {"\u00A0\u3000\tZV1-CERE-" + id + "-1-2\u2029\u0085\u202F\r", cod("CERE", 1, 2)},
      {"\u2000\u200AZV1-CERE-" + id + "-1-2\u205F\u1680\v\f", cod("CERE", 1, 2)},
      {"ZV1-CERE-" + id + "\u00A0-1-2", std::nullopt},
      {"ZV1 -CERE-" + id + "-1-2", std::nullopt},
      // U+200B is not White_Space.
      {"\u200BZV1-CERE-" + id + "-1-2", std::nullopt},
      {"", std::nullopt},
      {"   ", std::nullopt},
  };
  // The row text is streamed so a failure shows which input broke.
  for (const auto& c : cazuri) EXPECT_EQ(interpreteaza_codul(c.text), c.asteptat) << c.text;
}

// Type codes are matched without regard to case. PSIA takes a single digit from 1 to 9, and
// leading space or any suffix is rejected.
TEST(EtichetaTip, TabelSiAnexe) {
  struct Caz {
    std::string cod;
    std::optional<std::string> eticheta;
  };
  std::vector<Caz> cazuri{
      {"certh", "Hotărâre"},
      {"CERT", "Certificat"},
      {"CEREC", "Consimțământ"},
      {"Logo", "Fișă logopedică"},
      {"DSR", "Decizie de schimbare a regimului"},
      {"PSIA3", "Anexa 3 la planul de servicii"},
      {"psia9", "Anexa 9 la planul de servicii"},
      {"CERTX", std::nullopt},
      {"CER", std::nullopt},
      {"", std::nullopt},
      {"PSIA", std::nullopt},
      {"PSIA0", std::nullopt},
      {"PSIA10", std::nullopt},
      {"PSIA+5", std::nullopt},
      {" CERE", std::nullopt},
  };
  for (const auto& c : cazuri) EXPECT_EQ(eticheta_tip(c.cod), c.eticheta) << c.cod;
  // Every entry of TIPURI_DOCUMENTE must map back to its own label, so a new entry cannot drift
  // from the lookup.
  for (const auto& t : TIPURI_DOCUMENTE) EXPECT_EQ(eticheta_tip(t.cod), std::string(t.eticheta));
}

TEST(NumarDinCifre, Tabel) {
  struct Caz {
    std::string text;
    std::optional<std::uint32_t> valoare;
  };
  // The input may only be one to three ASCII digits, and zero is allowed. Range rules such as
  // "page at least 1" belong to the code parser, not to this function.
  std::vector<Caz> cazuri{{"0", 0},
                          {"007", 7},
                          {"999", 999},
                          {"", std::nullopt},
                          {"1000", std::nullopt},
                          {"+1", std::nullopt},
                          {"-1", std::nullopt},
                          {"1 ", std::nullopt},
                          {"a", std::nullopt}};
  for (const auto& c : cazuri) EXPECT_EQ(numar_din_cifre(c.text), c.valoare) << c.text;
}

TEST(CodBucata, MajusculeFaraZerouri) {
  // cod_bucata upper-cases the type and id and prints numbers without padding. It does not
  // validate, so empty parts and a total of 1000 still yield a string.
  EXPECT_EQ(cod_bucata("cerea", kId, 1, 4), std::string("ZV1-CEREA-") + kIdMare + "-1-4");
  EXPECT_EQ(cod_bucata("Eval", "ab", 1, 12), "ZV1-EVAL-AB-1-12");
  EXPECT_EQ(cod_bucata("", "", 1, 1000), "ZV1---1-1000");
  // Nothing but ASCII letters changes.
  EXPECT_EQ(cod_bucata("fișă", "x/y", 1, 2), "ZV1-FIșă-X/Y-1-2");
}

// The id must be exactly 24 characters, all hex digits in either case. A 24-character path-like
// string fails because it is not hex.
TEST(IdDocument, DouazeciSiPatruHex) {
  EXPECT_TRUE(este_id_document(kId));
  EXPECT_TRUE(este_id_document(kIdMare));
  EXPECT_FALSE(este_id_document(std::string(kId).substr(1)));
  EXPECT_FALSE(este_id_document(std::string(kId) + "0"));
  EXPECT_FALSE(este_id_document("65a1f0c2b3d4e5f60718293g"));
  EXPECT_FALSE(este_id_document("../../../../etc/passwd00"));
}

}  // namespace
}  // namespace ziri::teanc
