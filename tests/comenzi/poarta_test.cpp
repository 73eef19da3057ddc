// The store gate and the shared helpers of the command bodies.
#include "comenzi/poarta.h"

#include <gtest/gtest.h>

#include <fstream>

#include "comenzi/apel.h"
#include "comenzi/poarta_teste.h"
#include "rulare/rulare.h"
#include "seif/dosar_temp.h"

namespace ziri::comenzi {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

struct Poarta : ::testing::Test {
  ziri::teste::DosarTemp dosar;
  // A hand-driven clock, as in the PIN tests, read by StareComuna through the lambda on each call.
  CeasMonoton::time_point acum = CeasMonoton::time_point(10h);
  StareComuna stare{dosar.cale(), [this] { return acum; }};

  void descuie() {
    // Holds a fixed 32-byte key in memory only, with no key file, which unlocks the gate without
    // any PIN.
    std::array<std::uint8_t, 32> o{};
    o.fill(1);
    stare.retine_cheia(CheieDate(o));
  }
  void salveaza(const std::string& id, const std::string& s) {
    db::Document d;
    d.id = id;
    d.tip = "T";
    d.stare = s;
    d.actualizat = 1;
    ASSERT_TRUE(deschide_baza(stare)->salveaza_document(d));
  }
};

TEST_F(Poarta, BlocatFaraSaAtingaDiscul) {
  // Both gates, the one that renews the activity time and the one that does not, refuse with
  // BLOCAT before they touch the folder.
  for (auto* f : {&deschide_baza, &teste::deschide_baza_fara_atingere}) {
    auto r = f(stare);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "BLOCAT");
  }
  EXPECT_TRUE(fs::is_empty(dosar.cale()));
}

TEST_F(Poarta, FiecareTrecereReinnoiesteInafaraDeCitireaStarii) {
  descuie();
  acum += 100s;
  // Trace: unlocked at 10h, then 100 seconds pass. The gate without renewal leaves 200 seconds,
  // while deschide_baza puts the countdown back to 300.
  ASSERT_TRUE(teste::deschide_baza_fara_atingere(stare));
  EXPECT_EQ(stare.stare_blocare(), 200u);
  ASSERT_TRUE(deschide_baza(stare));
  EXPECT_EQ(stare.stare_blocare(), 300u);
  // One nanosecond past the renewed 300 seconds the gate refuses and also drops the key from the
  // session, so it cannot be used again later.
  acum += 300s + 1ns;
  auto r = deschide_baza(stare);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "BLOCAT");
  EXPECT_FALSE(stare.sesiune_locala.blocheaza()->has_value()) << "the expired key is dropped";
}

TEST_F(Poarta, BazaCareNuSeDeschide) {
  std::ofstream(dosar.cale() / db::kNumeBaza) << std::string(1000, 'z');
  descuie();
  auto r = deschide_baza(stare);
  ASSERT_FALSE(r);
  // A file that is not a database is reported with the store's prefix followed by SQLite's own
  // error text.
  EXPECT_EQ(r.error(), "baza locală: file is not a database");
}

TEST_F(Poarta, MarcheazaEsuat) {
  RezultatSemnare rezultat;
  // Each failure is added to the count and the messages, as "id: reason", whatever happens to the
  // store. A stored document's state is changed only when the store opens and the document exists.
  marcheaza_esuat(stare, rezultat, "a", "citire eșuată");  // locked: counted, not stored
  descuie();
  salveaza("b", "semnat_local");
  marcheaza_esuat(stare, rezultat, "b", "token scos");
  marcheaza_esuat(stare, rezultat, "necunoscut", "x");
  EXPECT_EQ(rezultat.esuate, 3u);
  EXPECT_EQ(rezultat.mesaje,
            (std::vector<std::string>{"a: citire eșuată", "b: token scos", "necunoscut: x"}));
  auto d = **deschide_baza(stare)->document("b");
  EXPECT_EQ(d.stare, "eroare");
  EXPECT_EQ(d.mesaj_eroare, "token scos");
  // An unknown id is only reported; no document is created for it.
  EXPECT_FALSE(*deschide_baza(stare)->document("necunoscut"));
  EXPECT_EQ(
      rezultat.serialize().dump(),
      R"({"semnate":0,"esuate":3,"mesaje":["a: citire eșuată","b: token scos","necunoscut: x"]})");
}

TEST_F(Poarta, StergeDateleLocale) {
  // Runs first on an empty folder to show that a wipe with nothing to delete succeeds.
  sterge_datele_locale(stare);  // empty folder: nothing to do, no error
  descuie();
  salveaza("a", "de_semnat");
  std::ofstream(dosar.cale() / "chei.json") << "{}";
  // The write-ahead log and its index, as a connection still open keeps them.
  for (const char* f : {"zulvo-ziri.db-wal", "zulvo-ziri.db-shm"})
    std::ofstream(dosar.cale() / f) << "x";
  std::ofstream(dosar.cale() / "alt.txt") << "ramane";
  // Deletes the key file, the database and its log and index files, and forgets the key. Files it
  // does not know about are left alone.
  sterge_datele_locale(stare);
  EXPECT_FALSE(stare.stare_blocare());
  std::vector<std::string> ramase;
  for (const auto& f : fs::directory_iterator(dosar.cale())) ramase.push_back(f.path().filename());
  EXPECT_EQ(ramase, std::vector<std::string>{"alt.txt"});
}

}  // namespace
}  // namespace ziri::comenzi
