#include <gtest/gtest.h>

#include "teanc/teanc.h"

namespace ziri::teanc {
namespace {

// A page without a code, or a letter naming a piece with the page number and
// the total printed on it: A is CERE, B is EVAL, C is CEREC under A's id.
struct Pg {
  char piesa = 0;
  std::uint32_t numar = 0;
  std::uint32_t total = 0;
};

std::string id_al(char piesa) { return std::string(23, 'A') + (piesa == 'B' ? "B" : "A"); }
std::string tip_al(char piesa) { return piesa == 'A' ? "CERE" : piesa == 'B' ? "EVAL" : "CEREC"; }

std::vector<PaginaTeanc> pagini(const std::vector<Pg>& p) {
  std::vector<PaginaTeanc> r;
  for (std::size_t i = 0; i < p.size(); ++i) {
    PaginaTeanc pt{std::nullopt, static_cast<std::uint32_t>(i + 1)};
    if (p[i].piesa)
      pt.cod_gasit = CodPagina{tip_al(p[i].piesa), id_al(p[i].piesa), p[i].numar, p[i].total};
    r.push_back(pt);
  }
  return r;
}

struct Asteptat {
  char piesa;
  std::vector<std::uint32_t> pagini;
  std::uint32_t total;
  bool complet;
};

TEST(GrupeazaBucatile, Tabel) {
  struct Caz {
    const char* nume;
    std::vector<Pg> intrare;
    std::vector<Asteptat> bucati;
    std::vector<std::uint32_t> nerepartizate;
  };
  const Pg _{};
  std::vector<Caz> cazuri{
      {"gol", {}, {}, {}},
      {"fara cod la inceput", {_, _, {'A', 1, 1}}, {{'A', {3}, 1, true}}, {1, 2}},
      {"necodate completeaza", {{'A', 1, 3}, _, _, _}, {{'A', {1, 2, 3}, 3, true}}, {4}},
      {"revenire la A",
       {{'A', 1, 3}, {'B', 1, 1}, {'A', 2, 3}, _},
       {{'A', {1, 3, 4}, 3, true}, {'B', {2}, 1, true}},
       {}},
      {"primul total ramane", {{'A', 1, 2}, {'A', 2, 5}}, {{'A', {1, 2}, 2, true}}, {}},
      {"pagina scanata de doua ori", {{'A', 1, 1}, {'A', 1, 1}, _}, {{'A', {1, 2}, 1, false}}, {3}},
      {"pagina scanata de doua ori, N pagini",
       {{'A', 1, 2}, {'A', 1, 2}, _},
       {{'A', {1, 2}, 2, false}},
       {3}},
      {"prea multe codate",
       {{'A', 1, 2}, {'A', 2, 2}, {'A', 2, 2}, _},
       {{'A', {1, 2, 3}, 2, false}},
       {4}},
      {"acelasi id alt tip",
       {{'A', 1, 1}, {'C', 1, 1}},
       {{'A', {1}, 1, true}, {'C', {2}, 1, true}},
       {}},
      {"nimic codat", {_, _, _}, {}, {1, 2, 3}},
      {"incompleta", {{'A', 1, 4}, _}, {{'A', {1, 2}, 4, false}}, {}},
      // The first page of each document is unread and its last page read: the
      // next document's unread first page must not make the piece complete.
      {"ultima citita, urmatoarea prima necitita",
       {_, {'A', 2, 2}, _, {'B', 2, 2}},
       {{'A', {2}, 2, false}, {'B', {4}, 2, false}},
       {1, 3}},
      {"trei pagini, doar prima citita", {{'A', 1, 3}, _, _}, {{'A', {1, 2, 3}, 3, true}}, {}},
      {"doar pagina din mijloc citita", {_, {'A', 2, 3}, _, _}, {{'A', {2, 3}, 3, false}}, {1, 4}},
      {"pagina 2 scanata inaintea paginii 1",
       {{'A', 2, 2}, {'A', 1, 2}},
       {{'A', {1, 2}, 2, false}},
       {}},
      {"dupa pagina 1 citita tarziu",
       {{'A', 2, 3}, {'A', 1, 3}, _},
       {{'A', {1, 2, 3}, 3, false}},
       {}},
      {"numar peste N", {{'A', 5, 2}, _}, {{'A', {1}, 2, false}}, {2}},
      // A piece met after another becomes the current one.
      {"a doua bucata devine curenta",
       {{'A', 1, 1}, {'B', 1, 2}, _},
       {{'A', {1}, 1, true}, {'B', {2, 3}, 2, true}},
       {}},
      // Uncoded pages just before a page printed n > 1 of another document
      // may be that document's pages 1 ... n-1: where the piece before could
      // also take them, neither gets them.
      {"A3 sau B1",
       {{'A', 1, 3}, {'A', 2, 3}, _, {'B', 2, 2}},
       {{'A', {1, 2}, 3, false}, {'B', {4}, 2, false}},
       {3}},
      {"A2 sau B1",
       {{'A', 1, 2}, _, {'B', 2, 2}},
       {{'A', {1}, 2, false}, {'B', {3}, 2, false}},
       {2}},
      {"A2, A3 sau B1, B2",
       {{'A', 1, 3}, _, _, {'B', 3, 3}},
       {{'A', {1}, 3, false}, {'B', {4}, 3, false}},
       {2, 3}},
      // Only the page next to B can be B1; the one before it is A's.
      {"A2, apoi A3 sau B1",
       {{'A', 1, 3}, _, _, {'B', 2, 2}},
       {{'A', {1, 2}, 3, false}, {'B', {4}, 2, false}},
       {3}},
      // Page 3 can only be B2: it stays unassigned, never B's.
      {"A2 sau B1, apoi B2",
       {{'A', 1, 2}, _, _, {'B', 3, 3}},
       {{'A', {1}, 2, false}, {'B', {4}, 3, false}},
       {2, 3}},
      // Only the piece before can claim the page: it joins.
      {"urmatoarea incepe cu pagina 1",
       {{'A', 1, 2}, _, {'B', 1, 1}},
       {{'A', {1, 2}, 2, true}, {'B', {3}, 1, true}},
       {}},
      {"urmatoarea e tot A", {{'A', 1, 3}, _, {'A', 3, 3}}, {{'A', {1, 2, 3}, 3, true}}, {}},
      {"fara bucata inainte", {_, {'B', 2, 2}}, {{'B', {2}, 2, false}}, {1}},
  };
  for (const auto& c : cazuri) {
    auto in = pagini(c.intrare);
    auto t = grupeaza_bucatile(in);
    EXPECT_EQ(t.pagini, c.intrare.size()) << c.nume;
    EXPECT_EQ(t.nerepartizate, c.nerepartizate) << c.nume;
    ASSERT_EQ(t.bucati.size(), c.bucati.size()) << c.nume;
    for (std::size_t i = 0; i < c.bucati.size(); ++i) {
      const auto& b = t.bucati[i];
      const auto& a = c.bucati[i];
      EXPECT_EQ(b.id, id_al(a.piesa)) << c.nume;
      EXPECT_EQ(b.tip, tip_al(a.piesa)) << c.nume;
      EXPECT_EQ(b.pagini, a.pagini) << c.nume;
      EXPECT_EQ(b.total_asteptat, a.total) << c.nume;
      EXPECT_EQ(b.complet, a.complet) << c.nume;
      EXPECT_EQ(b.eticheta, eticheta_tip(b.tip).value()) << c.nume;
    }
  }
}

TEST(GrupeazaBucatile, TipFaraEticheta) {
  // Codes come from the parser, but the grouping stands alone: an unknown
  // type is its own label.
  std::vector<PaginaTeanc> in{{CodPagina{"XYZ", std::string(24, '0'), 1, 1}, 1}};
  EXPECT_EQ(grupeaza_bucatile(in).bucati.at(0).eticheta, "XYZ");
}

TEST(SerializeazaTeancul, JsonExact) {
  std::vector<PaginaTeanc> in{{CodPagina{"CERE", "65A1F0C2B3D4E5F60718293A", 1, 2}, 1},
                              {CodPagina{"CERE", "65A1F0C2B3D4E5F60718293A", 2, 2}, 2}};
  EXPECT_EQ(serializeaza_teancul(grupeaza_bucatile(in)).value(),
            R"({"pagini":2,"bucati":[{"tip":"CERE","id":"65A1F0C2B3D4E5F60718293A",)"
            R"("eticheta":"Cerere","pagini":[1,2],"total_asteptat":2,"complet":true}],)"
            R"("nerepartizate":[]})");
  EXPECT_EQ(serializeaza_teancul(grupeaza_bucatile({})).value(),
            R"({"pagini":0,"bucati":[],"nerepartizate":[]})");
  std::vector<PaginaTeanc> necodate{{std::nullopt, 1}, {std::nullopt, 2}};
  EXPECT_EQ(serializeaza_teancul(grupeaza_bucatile(necodate)).value(),
            R"({"pagini":2,"bucati":[],"nerepartizate":[1,2]})");
}

TEST(SerializeazaTeancul, EtichetaUtf8) {
  std::vector<PaginaTeanc> in{{CodPagina{"CERTH", std::string(24, 'F'), 1, 3}, 7}};
  auto j = serializeaza_teancul(grupeaza_bucatile(in)).value();
  EXPECT_NE(j.find(R"("eticheta":"Hotărâre")"), std::string::npos) << j;
  EXPECT_NE(j.find(R"("complet":false)"), std::string::npos) << j;
}

}  // namespace
}  // namespace ziri::teanc
