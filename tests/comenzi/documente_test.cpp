// The local document list and acceptance, through the bridge.
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "comenzi/apel.h"
#include "comenzi/poarta.h"
#include "rulare/rulare.h"
#include "seif/dosar_temp.h"

namespace ziri::comenzi {
namespace {

// Every test starts with PIN 1234 set in a fresh folder, so deschide_baza can open the store.
struct Documente : ::testing::Test {
  ziri::teste::DosarTemp dosar;
  StareComuna stare{dosar.cale()};
  rulare::Runtime rulare{2, 1};

  // A fatal failure here stops gtest from running the test body.
  void SetUp() override {
    auto r = teste::apeleaza(stare, rulare, "seteaza_pin", R"({"pin":"1234"})");
    ASSERT_TRUE(r.reusit) << r.text;
  }
  Raspuns apel(std::string nume, std::string argumente) {
    return teste::apeleaza(stare, rulare, std::move(nume), std::move(argumente));
  }
  // Writes a document straight into the store and overwrites any existing one with the same id;
  // only the "eroare" state gets an error message. A failed ASSERT here returns from this helper
  // only.
  void salveaza(std::string id, std::string stare_doc, std::int64_t actualizat) {
    db::Document d;
    d.id = std::move(id);
    d.tip = "FM";
    d.titlu = "Fișă de monitorizare";
    d.copil = "Radu";
    d.scoala = "Școala 1";
    d.fisier = "f.pdf";
    d.mime = "application/pdf";
    d.marime = 3;
    d.stare = std::move(stare_doc);
    if (d.stare == "eroare") d.mesaj_eroare = "eșuat";
    d.actualizat = actualizat;
    auto baza = deschide_baza(stare);
    ASSERT_TRUE(baza);
    ASSERT_TRUE(baza->salveaza_document(d));
  }
  // Expects the document to exist; it is used only after salveaza.
  db::Document citeste(const std::string& id) { return **deschide_baza(stare)->document(id); }
  // Parses the answer as a JSON array and keeps each element's id, in answer order.
  std::vector<std::string> iduri(const std::string& argumente) {
    auto r = apel("lista_documente", argumente);
    EXPECT_TRUE(r.reusit) << r.text;
    std::vector<std::string> v;
    for (const auto& d : nlohmann::json::parse(r.text)) v.push_back(d["id"]);
    return v;
  }
};

TEST_F(Documente, ListaOrdonataSiFiltrata) {
  salveaza("a", "de_semnat", 10);
  salveaza("b", "trimis", 30);
  salveaza("c", "de_semnat", 20);
  struct Caz {
    std::string argumente;
    std::vector<std::string> iduri;
  };
  // The list is sorted by `actualizat`, newest first (b 30, c 20, a 10). A null filter acts like
  // no filter, and an unknown state gives an empty list rather than an error.
  const Caz cazuri[] = {
      {"{}", {"b", "c", "a"}},
      {R"({"stareFiltru":null})", {"b", "c", "a"}},
      {R"({"stareFiltru":"de_semnat"})", {"c", "a"}},
      {R"({"stareFiltru":"necunoscut"})", {}},
  };
  for (const auto& c : cazuri) EXPECT_EQ(iduri(c.argumente), c.iduri) << c.argumente;
  auto r = apel("lista_documente", R"({"stareFiltru":"trimis"})");
  // Fixes the exact JSON shape: field order, unset optional fields as null, and the text kept as
  // UTF-8.
  EXPECT_EQ(
      r.text,
      R"([{"id":"b","tip":"FM","tip_eticheta":"","titlu":"Fișă de monitorizare","copil":"Radu",)"
      R"("scoala":"Școala 1","numar":null,"data":null,"fisier":"f.pdf","mime":"application/pdf",)"
      R"("marime":3,"stare":"trimis","mesaj_eroare":null,"actualizat":30}])");
}

TEST_F(Documente, UnRandStricatOpresteLista) {
  salveaza("a", "de_semnat", 10);
  salveaza("b", "de_semnat", 20);
  // Overwrites the stored `date` column of row "a" with bytes that cannot be decrypted.
  ASSERT_TRUE(deschide_baza(stare)->executa_lot(
      "UPDATE documente SET date = x'00112233445566778899aabbccdd' WHERE id = 'a'"));
  // One bad row fails the whole list with a fixed message; the good row "b" is not returned on its
  // own.
  auto r = apel("lista_documente", "{}");
  EXPECT_FALSE(r.reusit);
  EXPECT_EQ(r.text, "date locale deteriorate: nu s-a putut descifra");
}

TEST_F(Documente, MarcheazaAcceptatDupaStare) {
  struct Caz {
    std::string stare_initiala;
    bool acceptat;
    std::optional<std::string> eroare;
    std::string stare_finala;
  };
  const std::string semnat = "Documentul a fost deja semnat.";
  // Only de_semnat and acceptat can change: true gives acceptat and false gives de_semnat, from
  // either state. Any other state is refused with the "already signed" text.
  const Caz cazuri[] = {
      {"de_semnat", true, std::nullopt, "acceptat"},
      {"acceptat", false, std::nullopt, "de_semnat"},
      {"acceptat", true, std::nullopt, "acceptat"},
      {"de_semnat", false, std::nullopt, "de_semnat"},
      {"eroare", true, semnat, "eroare"},
      {"semnat_local", true, semnat, "semnat_local"},
      {"trimis", false, semnat, "trimis"},
  };
  for (const auto& c : cazuri) {
    // Each case rewrites "d" with its start state and actualizat 7, so cases do not depend on one
    // another.
    salveaza("d", c.stare_initiala, 7);
    auto r =
        apel("marcheaza_acceptat", nlohmann::json{{"id", "d"}, {"acceptat", c.acceptat}}.dump());
    auto d = citeste("d");
    EXPECT_EQ(d.stare, c.stare_finala) << c.stare_initiala;
    // A refused change leaves actualizat at 7 and keeps the error message of an "eroare" document.
    if (c.eroare) {
      EXPECT_FALSE(r.reusit);
      EXPECT_EQ(r.text, *c.eroare);
      EXPECT_EQ(d.actualizat, 7);
      EXPECT_EQ(d.mesaj_eroare.has_value(), c.stare_initiala == "eroare");
    } else {
      EXPECT_TRUE(r.reusit) << r.text;
      EXPECT_EQ(r.text, "null");
      EXPECT_GT(d.actualizat, 7) << "refreshed also when the state stays";
      EXPECT_FALSE(d.mesaj_eroare);
    }
  }
  auto r = apel("marcheaza_acceptat", R"({"id":"necunoscut","acceptat":true})");
  EXPECT_FALSE(r.reusit);
  EXPECT_EQ(r.text, "Documentul nu există local.");
}

// Records the answer and the thread it arrived on.
struct RaspunsPrimit {
  apel::RaspunsAdresa raspuns;
  std::thread::id fir;
  std::string text() const { return std::string(raspuns.corp.begin(), raspuns.corp.end()); }
};

// Requests a document address and waits up to 60 seconds for the answer. `pregateste` asks for the
// preparing form, which answers in JSON instead of file bytes.
RaspunsPrimit cere_adresa(StareComuna& stare, rulare::Runtime& rulare, std::string rest,
                          bool pregateste = false) {
  std::promise<RaspunsPrimit> promis;
  auto viitor = promis.get_future();
  // The promise is captured by reference; this is sound because the function waits for the answer
  // before it returns.
  adresa_document(apel::CerereAdresa{std::move(rest), pregateste,
                                     [&promis](apel::RaspunsAdresa r) {
                                       promis.set_value({std::move(r), std::this_thread::get_id()});
                                     }},
                  stare, rulare);
  EXPECT_EQ(viitor.wait_for(std::chrono::seconds(60)), std::future_status::ready);
  return viitor.get();
}

TEST_F(Documente, AdresaDocumentuluiDoarDinStocareaDescuiata) {
  const std::string id = "65a1f0c2b3d4e5f607182930";
  // Includes 0x00, 0xff and 0x7f to show the body comes back byte for byte, with no text
  // conversion.
  Octeti pdf = {'%', 'P', 'D', 'F', 0x00, 0xff, '\n', 0x7f};
  salveaza(id, "de_semnat", 1);
  ASSERT_TRUE(deschide_baza(stare)->salveaza_fisier(id, "original", pdf));
  // Only a signed file is stored for this one: the address never gives it.
  salveaza("semnat_doar", "semnat_local", 2);
  // Only a "semnat" file is stored for this id, never an "original" one.
  ASSERT_TRUE(deschide_baza(stare)->salveaza_fisier("semnat_doar", "semnat", pdf));

  auto r = cere_adresa(stare, rulare, id);
  EXPECT_EQ(r.raspuns.status, 200u);
  EXPECT_EQ(r.raspuns.tip_media, "application/pdf");
  EXPECT_EQ(r.raspuns.corp, pdf);
  EXPECT_NE(r.fir, std::this_thread::get_id()) << "the store is read on the blocking pool";

  struct Caz {
    std::string rest;
    unsigned status;
  };
  // Ids that reach the lookup (necunoscut, semnat_doar) get 404 when unknown and 204 when there is
  // no original file. Slashes, "..", percent escapes, spaces, dots, quotes, non-ASCII bytes and a
  // 65-letter string are refused with 400 before any lookup.
  const Caz cazuri[] = {
      {"necunoscut", 404},
      {"semnat_doar", 204},
      {"", 400},
      {id + "/", 400},
      {"../ziri.db", 400},
      {"65a1f0c2b3d4e5f6%3107182930", 400},
      {"a b", 400},
      {"a.pdf", 400},
      {"a'--", 400},
      {"\xc8\x99", 400},
      {std::string(65, 'a'), 400},
  };
  for (const auto& c : cazuri) {
    auto e = cere_adresa(stare, rulare, c.rest);
    EXPECT_EQ(e.raspuns.status, c.status) << c.rest;
    // Whatever the error, the answer must never carry PDF bytes or the PDF media type.
    EXPECT_NE(e.raspuns.tip_media, "application/pdf") << c.rest;
    EXPECT_EQ(e.text().find("%PDF"), std::string::npos) << c.rest;
  }

  // Made ready as continut_document would: cached, nothing to fetch; not
  // cached, the server is needed and there is no session.
  EXPECT_EQ(cere_adresa(stare, rulare, id, true).text(), R"({"ok":null})");
  EXPECT_EQ(cere_adresa(stare, rulare, "semnat_doar", true).text(), R"({"err":"NEAUTENTIFICAT"})");
  auto gresit = cere_adresa(stare, rulare, "a/b", true);
  EXPECT_EQ(gresit.raspuns.status, 400u);
  EXPECT_EQ(gresit.text(), R"({"err":"adresă de document greșită"})");

  // Locking makes the same id answer 403 "BLOCAT", and {"err":"BLOCAT"} in the preparing form.
  teste::apeleaza(stare, rulare, "blocheaza");
  auto blocat = cere_adresa(stare, rulare, id);
  EXPECT_EQ(blocat.raspuns.status, 403u);
  EXPECT_EQ(blocat.text(), "BLOCAT");
  EXPECT_EQ(cere_adresa(stare, rulare, id, true).text(), R"({"err":"BLOCAT"})");
}

}  // namespace
}  // namespace ziri::comenzi
