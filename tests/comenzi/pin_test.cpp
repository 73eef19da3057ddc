// PIN, lock and status commands through the bridge, on a real data folder.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include "comenzi/apel.h"
#include "comenzi/corpuri.h"
#include "comenzi/poarta.h"
#include "rulare/rulare.h"
#include "seif/dosar_temp.h"
#include "seif/seif.h"
#include "seif/ucidere.h"

namespace ziri::comenzi {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* kSterse =
    "Prea multe PIN-uri greșite. Datele locale au fost șterse; setați din nou PIN-ul și "
    "autentificați-vă.";

struct Pin : ::testing::Test {
  ziri::teste::DosarTemp dosar;
  // The clock the fixture hands to StareComuna; tests move it forward by hand, and the lambda
  // reads it on every call, so expiry follows these steps and not wall time.
  CeasMonoton::time_point acum = CeasMonoton::time_point(100h);
  // Declared after dosar and acum on purpose: members start in declaration order, so the folder
  // and the clock exist before the shared state takes the path and captures this.
  StareComuna stare{dosar.cale(), [this] { return acum; }};
  rulare::Runtime rulare{2, 1};

  // Every command goes through the bridge by name with JSON text arguments, the same way the page
  // sends them, and comes back as a success flag plus text.
  Raspuns apel(std::string nume, std::string argumente = "{}") {
    return teste::apeleaza(stare, rulare, std::move(nume), std::move(argumente));
  }
  // Success is checked first, so when a command fails the failure text is printed rather than a
  // misleading mismatch on the expected answer.
  void reusit(std::string nume, std::string argumente = "{}", std::string asteptat = "null") {
    auto r = apel(nume, argumente);
    ASSERT_TRUE(r.reusit) << nume << " " << argumente << ": " << r.text;
    EXPECT_EQ(r.text, asteptat) << nume << " " << argumente;
  }
  void esuat(std::string nume, std::string argumente, std::string text) {
    auto r = apel(nume, argumente);
    EXPECT_FALSE(r.reusit) << nume << " " << argumente;
    EXPECT_EQ(r.text, text) << nume << " " << argumente;
  }
  nlohmann::json stare_app() {
    auto r = apel("stare_aplicatie");
    EXPECT_TRUE(r.reusit) << r.text;
    return nlohmann::json::parse(r.text);
  }
  std::optional<seif::FisierChei> fisier() { return seif::FisierChei::citeste(dosar.cale()); }
  bool exista(const char* nume) { return fs::exists(dosar.cale() / nume); }
  // Writes a setting straight into the store through the gate, leaving the commands out; the gate
  // fails while locked, so callers must have unlocked first.
  void seteaza(std::string cheie, std::string valoare) {
    auto baza = deschide_baza(stare);
    ASSERT_TRUE(baza) << baza.error();
    ASSERT_TRUE(baza->seteaza_setare(cheie, valoare));
  }
  // Builds the {"pin": ...} argument with the JSON library, so an empty or odd PIN is still sent
  // as valid JSON.
  static std::string pin(std::string p) { return nlohmann::json{{"pin", p}}.dump(); }
};

// A folder with no PIN reports the defaults: five minutes of inactivity, no countdown and no
// account. Reading the status must not create the database file.
TEST_F(Pin, StareaUnuiDosarNou) {
  auto r = apel("stare_aplicatie");
  ASSERT_TRUE(r.reusit);
  EXPECT_EQ(r.text,
            R"({"are_pin":false,"descuiat":false,"autentificat":false,"cont":null,"server":"",)"
            R"("minute_inactivitate":5,"secunde_ramase":null,"versiune":"0.1.1"})");
  EXPECT_FALSE(exista("zulvo-ziri.db"));
}

TEST_F(Pin, PrimulPinSiSeteazaPinDinNou) {
  const std::string invalid = "PIN-ul trebuie să aibă între 4 și 12 cifre";
  // Too short (3), too long (13), a letter and a run of non-ASCII bytes all get the same refusal,
  // and none of them writes a key file.
  for (const char* p : {"123", "1234567890123", "12a4", "\xd9\xa1\xd9\xa2\xd9\xa3\xd9\xa4"})
    esuat("seteaza_pin", pin(p), invalid);
  EXPECT_FALSE(exista("chei.json"));

  reusit("seteaza_pin", pin("1234"));
  auto dupa = stare_app();
  EXPECT_TRUE(dupa["are_pin"]);
  EXPECT_TRUE(dupa["descuiat"]);
  // 300 seconds comes from the default of 5 inactivity minutes times 60; setting the PIN also
  // leaves the app unlocked.
  EXPECT_EQ(dupa["secunde_ramase"], 300);
  auto inainte = fisier();
  auto r = apel("seteaza_pin", pin("5678"));
  EXPECT_FALSE(r.reusit);
  EXPECT_EQ(r.text, "PIN-ul e deja setat; folosiți „Schimbă PIN-ul");
  // The byte count is checked as well as the text. Romanian letters with diacritics take more than
  // one byte in UTF-8, so this count covers the exact encoding of the message.
  EXPECT_EQ(r.text.size(), 49u);
  // The refused second PIN leaves the wrapped key in the file byte for byte, so the data key
  // behind it is unchanged.
  EXPECT_EQ(fisier()->cheie_invelita, inainte->cheie_invelita);
}

// Trace of the limit: after the k-th wrong PIN the counter in the key file is k and the message
// offers 8 - k tries, going from 7 down to 1. The eighth wrong PIN wipes everything.
TEST_F(Pin, OptPinuriGresiteStergDateleLocale) {
  reusit("seteaza_pin", pin("2468"));
  seteaza("server", "https://exemplu");
  reusit("blocheaza");
  ASSERT_TRUE(exista("zulvo-ziri.db"));
  // Any form counts as a wrong PIN: letters, empty, too long.
  const char* gresite[] = {"0000", "abc", "", "1111", "99999999999999", "2469", "0"};
  for (int i = 0; i < 7; ++i) {
    auto r = apel("descuie", pin(gresite[i]));
    EXPECT_FALSE(r.reusit);
    EXPECT_EQ(r.text, fmt::format("PIN greșit. Mai aveți {} încercări.", 7 - i));
    // The count of tries left is a single digit each time, so the message length stays the same on
    // every round.
    EXPECT_EQ(r.text.size(), 38u);
    EXPECT_EQ(fisier()->incercari_gresite, static_cast<std::uint32_t>(i + 1));
  }
  auto r = apel("descuie", pin("0000"));
  EXPECT_FALSE(r.reusit);
  EXPECT_EQ(r.text, kSterse);
  EXPECT_EQ(r.text.size(), 106u);
  EXPECT_FALSE(stare_app()["are_pin"]);
  // The write-ahead log and shared-memory files go as well, so nothing of the old store is left
  // for a new connection to replay.
  for (const char* f : {"chei.json", "zulvo-ziri.db", "zulvo-ziri.db-wal", "zulvo-ziri.db-shm"})
    EXPECT_FALSE(exista(f)) << f;
  // After the wipe even the old correct PIN finds nothing to open.
  esuat("descuie", pin("2468"), "Nu există PIN setat pe acest calculator.");
}

TEST_F(Pin, PinulCorectReseteazaContorul) {
  reusit("seteaza_pin", pin("2468"));
  reusit("blocheaza");
  for (int i = 0; i < 3; ++i)
    esuat("descuie", pin("1357"), fmt::format("PIN greșit. Mai aveți {} încercări.", 7 - i));
  reusit("descuie", pin("2468"));
  EXPECT_EQ(fisier()->incercari_gresite, 0u);
  EXPECT_TRUE(stare_app()["descuiat"]);
  // Locking twice in a row succeeds; locking an already locked state is not an error.
  reusit("blocheaza");
  reusit("blocheaza");
  esuat("descuie", pin("1357"), "PIN greșit. Mai aveți 7 încercări.");
}

// A key file whose counter already reached the limit says the local data
// were wiped: they are, whichever PIN command meets it first.
TEST_F(Pin, ContorulPlinStergeDatele) {
  // Both commands run in the same folder; each round sets a PIN again, because the round before it
  // wiped the folder.
  for (const char* comanda : {"descuie", "schimba_pinul"}) {
    reusit("seteaza_pin", pin("2468"));
    seteaza("server", "sters");
    reusit("blocheaza");
    auto f = *fisier();
    // 8 is the counter the eighth wrong PIN would leave. With it on disk, even the right PIN is
    // not checked and the data are wiped.
    f.incercari_gresite = 8;
    ASSERT_TRUE(seif::FisierChei::scrie(dosar.cale(), f));
    // One argument object carries pin, pinVechi and pinNou, so the same text serves both commands.
    esuat(comanda, R"({"pin":"2468","pinVechi":"2468","pinNou":"1357"})",
          "prea multe încercări greșite; datele locale au fost șterse");
    for (const char* fis : {"chei.json", "zulvo-ziri.db", "zulvo-ziri.db-wal", "zulvo-ziri.db-shm"})
      EXPECT_FALSE(exista(fis)) << comanda << ": " << fis;
    EXPECT_FALSE(stare_app()["are_pin"]) << comanda;
  }
}

TEST_F(Pin, SchimbaPinul) {
  // With no key file the change is refused before any PIN is compared.
  esuat("schimba_pinul", R"({"pinVechi":"1234","pinNou":"5678"})", "Nu există PIN setat.");
  reusit("seteaza_pin", pin("1234"));
  seteaza("server", "pastrat");
  reusit("blocheaza");
  // The new PIN is checked against the 4 to 12 digit rule too, and a bad one is refused without
  // counting as a wrong try.
  esuat("schimba_pinul", R"({"pinVechi":"1234","pinNou":"12"})",
        "PIN-ul trebuie să aibă între 4 și 12 cifre");
  // Locked, right current PIN: changes and unlocks; the data key stays.
  reusit("schimba_pinul", R"({"pinVechi":"1234","pinNou":"567890"})");
  EXPECT_TRUE(stare_app()["descuiat"]);
  EXPECT_EQ(stare_app()["server"], "pastrat");
  reusit("blocheaza");
  // The old PIN now counts as wrong, and the offer starts at 7 because the successful change reset
  // the counter.
  esuat("descuie", pin("1234"), "PIN greșit. Mai aveți 7 încercări.");
  reusit("descuie", pin("567890"));

  // Wrong current PINs count like descuie's, up to the wipe.
  for (int i = 0; i < 7; ++i) {
    // Wrong current PINs in a change share the counter and the limit with descuie: seven failures,
    // then the wipe on the eighth.
    esuat("schimba_pinul", R"({"pinVechi":"0000","pinNou":"1111"})",
          fmt::format("PIN greșit. Mai aveți {} încercări.", 7 - i));
    EXPECT_EQ(fisier()->incercari_gresite, static_cast<std::uint32_t>(i + 1));
  }
  esuat("schimba_pinul", R"({"pinVechi":"0000","pinNou":"1111"})", kSterse);
  EXPECT_FALSE(exista("chei.json"));
  EXPECT_FALSE(exista("zulvo-ziri.db"));
  EXPECT_FALSE(stare_app()["descuiat"]);
}

TEST_F(Pin, SchimbaPinulCuFisierDeteriorat) {
  reusit("seteaza_pin", pin("1234"));
  auto f = *fisier();
  // Appending a character to the nonce spoils the unwrap. The change is refused as a wrong current
  // PIN, but the counter stays 0, so a damaged file does not push toward the wipe.
  f.nonce += "=";
  ASSERT_TRUE(seif::FisierChei::scrie(dosar.cale(), f));
  esuat("schimba_pinul", R"({"pinVechi":"1234","pinNou":"5678"})", "PIN-ul curent e greșit.");
  EXPECT_EQ(fisier()->incercari_gresite, 0u);
}

TEST_F(Pin, NumaratoareaInversaSiAtinge) {
  // With no PIN there is no countdown to renew, so atinge answers null.
  reusit("atinge", "{}", "null");
  reusit("seteaza_pin", pin("1234"));
  reusit("atinge", "{}", "300");
  // The countdown counts whole seconds rounded down: 300 - 1.5 gives 298, and one more second
  // gives 297.
  acum += 1500ms;
  EXPECT_EQ(stare_app()["secunde_ramase"], 298);
  acum += 1s;
  EXPECT_EQ(stare_app()["secunde_ramase"], 297) << "the status read does not renew";
  reusit("atinge", "{}", "300");
  // Exactly at the 300-second mark the app is still unlocked with 0 left; a single nanosecond
  // later it is locked and the countdown reads null.
  acum += 300s;
  EXPECT_EQ(stare_app()["secunde_ramase"], 0);
  acum += 1ns;
  auto s = stare_app();
  EXPECT_FALSE(s["descuiat"]);
  EXPECT_TRUE(s["secunde_ramase"].is_null());
  // Once expired, the key is no longer usable: store commands answer BLOCAT, and atinge can no
  // longer renew anything.
  esuat("lista_documente", "{}", "BLOCAT");
  reusit("atinge", "{}", "null");
}

TEST_F(Pin, MinuteleDeInactivitate) {
  reusit("seteaza_pin", pin("1234"));
  struct Caz {
    std::string minute;
    std::uint64_t retinut;
  };
  // Written values are clamped to 1..120 before they are kept in memory and in the store: 0
  // becomes 1, 121 becomes 120, and the largest 64-bit value also becomes 120.
  const Caz cazuri[] = {
      {"0", 1}, {"1", 1}, {"120", 120}, {"121", 120}, {"18446744073709551615", 120}};
  for (const auto& c : cazuri) {
    reusit("schimba_inactivitatea", R"({"minute":)" + c.minute + "}");
    EXPECT_EQ(*stare.minute_inactivitate.blocheaza(), c.retinut) << c.minute;
    EXPECT_EQ(stare_app()["minute_inactivitate"], c.retinut) << c.minute;
    EXPECT_EQ(*deschide_baza(stare)->citeste_setare("minute_inactivitate"),
              std::to_string(c.retinut));
  }
  struct Citit {
    std::string stocat;
    std::uint64_t minute;
  };
  // Stored text is read more loosely than it is written. A leading plus sign or leading zeros
  // parse, and 0 or 500 are taken as they are. Garbage, a sign alone, a trailing space or an
  // overflowing number fall back to the default of 5.
  const Citit citite[] = {{"+7", 7}, {"007", 7},  {"abc", 5}, {"-3", 5},
                          {"", 5},   {"+", 5},    {"7 ", 5},  {"18446744073709551616", 5},
                          {"0", 0},  {"500", 500}};
  for (const auto& c : citite) {
    seteaza("minute_inactivitate", c.stocat);
    EXPECT_EQ(stare_app()["minute_inactivitate"], c.minute) << c.stocat;
  }
  // Locked: the value in memory, the store untouched.
  reusit("blocheaza");
  // While locked the status reports the value last read into memory, 500, without opening the
  // store; writing a new value is refused.
  EXPECT_EQ(stare_app()["minute_inactivitate"], 500);
  esuat("schimba_inactivitatea", R"({"minute":10})", "BLOCAT");
}

TEST_F(Pin, ContulSiServerulStocate) {
  reusit("seteaza_pin", pin("1234"));
  // A stored token is what makes the status report the user as signed in.
  seteaza("token", "t-123");
  seteaza("server", "https://server.exemplu/");
  seteaza("cont",
          R"({"id":"u1","nume":"Ana Pop","email":"a@b.ro","rol":"psiholog","institutie":"CJRAE"})");
  auto r = apel("stare_aplicatie");
  EXPECT_EQ(
      r.text,
      R"({"are_pin":true,"descuiat":true,"autentificat":true,"cont":{"id":"u1","nume":"Ana Pop",)"
      R"("email":"a@b.ro","rol":"psiholog","institutie":"CJRAE"},"server":"https://server.exemplu/",)"
      R"("minute_inactivitate":5,"secunde_ramase":300,"versiune":"0.1.1"})");
  // An account object holding only an id is reported as no account at all, null.
  seteaza("cont", R"({"id":"u1"})");
  EXPECT_TRUE(stare_app()["cont"].is_null());
}

// The poll keeps its store connection from one call to the next: each
// answer must still be the store as it is at that moment, whoever changed it.
TEST_F(Pin, StareaUrmeazaBazaIntrePolluri) {
  // Removes the database and its two companion files behind the bridge's back, as another process
  // could.
  auto sterge_din_afara = [&] {
    for (const char* f : {"zulvo-ziri.db", "zulvo-ziri.db-wal", "zulvo-ziri.db-shm"})
      fs::remove(dosar.cale() / f);
  };
  auto inlocuieste_din_afara = [&] {
    // A store of another folder put in place of this one, under the same key.
    ziri::teste::DosarTemp alt;
    {
      auto c = db::Db::deschide(alt.cale() / db::kNumeBaza);
      ASSERT_TRUE(c);
      // The other folder's store is built with this state's active key, and the key is fetched
      // without touching the activity time, so the copied file opens here and the countdown does
      // not move.
      db::Db baza{std::move(*c), *stare.cheie_activa_fara_atingere()};
      ASSERT_TRUE(baza.seteaza_setare("server", "adus"));
    }
    sterge_din_afara();
    fs::copy_file(alt.cale() / db::kNumeBaza, dosar.cale() / db::kNumeBaza);
  };
  const struct {
    const char* pas;
    std::function<void()> schimba;
    std::string server;
  } pasi[] = {
      {"written by another connection", [&] { seteaza("server", "a"); }, "a"},
      {"written again", [&] { seteaza("server", "b"); }, "b"},
      {"deleted from outside", sterge_din_afara, ""},
      {"written to the new file", [&] { seteaza("server", "c"); }, "c"},
      {"replaced from outside", inlocuieste_din_afara, "adus"},
      {"wiped and a new PIN set",
       [&] {
         reusit("uita_pinul");
         reusit("seteaza_pin", pin("1234"));
       },
       ""},
      {"written after the wipe", [&] { seteaza("server", "d"); }, "d"},
  };
  reusit("seteaza_pin", pin("1234"));
  EXPECT_EQ(stare_app()["server"], "");
  for (const auto& p : pasi) {
    p.schimba();
    // Each step changes the store a different way; the next status read must show that change,
    // whether the store was rewritten, deleted or swapped for another file.
    EXPECT_EQ(stare_app()["server"], p.server) << p.pas;
  }
}

TEST_F(Pin, DeconecteazaPastreazaPinul) {
  // Logging out needs the store, so with nothing unlocked it is refused as BLOCAT.
  esuat("deconecteaza", "{}", "BLOCAT");
  reusit("seteaza_pin", pin("1234"));
  seteaza("token", "t");
  seteaza("server", "s");
  reusit("schimba_inactivitatea", R"({"minute":10})");
  reusit("deconecteaza");
  auto s = stare_app();
  EXPECT_TRUE(s["are_pin"]);
  EXPECT_FALSE(s["descuiat"]);
  reusit("descuie", pin("1234"));
  s = stare_app();
  EXPECT_FALSE(s["autentificat"]);
  EXPECT_EQ(s["server"], "");
  // Logging out keeps the PIN but locks the app and clears the token, the server and the
  // inactivity setting, which falls back to its default of 5.
  EXPECT_EQ(s["minute_inactivitate"], 5);
}

TEST_F(Pin, UitaPinul) {
  // Forgetting with no PIN and no store succeeds without any work to do.
  reusit("uita_pinul");  // nothing there: fine
  reusit("seteaza_pin", pin("1234"));
  seteaza("server", "s");
  reusit("uita_pinul");
  EXPECT_FALSE(exista("chei.json"));
  EXPECT_FALSE(exista("zulvo-ziri.db"));
  EXPECT_FALSE(stare_app()["are_pin"]);

  // The key file or the database cannot be removed: the message, and locked
  // all the same.
  for (const char* ramas : {"chei.json", "zulvo-ziri.db"}) {
    reusit("seteaza_pin", pin("1234"));
    seteaza("server", "s");
    fs::remove(dosar.cale() / ramas);
    // A directory that is not empty under the file's name cannot be removed as a file, which
    // forces the removal to fail.
    fs::create_directories(dosar.cale() / ramas / "plin");
    auto r = apel("uita_pinul");
    EXPECT_FALSE(r.reusit) << ramas;
    EXPECT_EQ(r.text,
              "Datele locale nu au putut fi șterse. Închideți aplicația și încercați din nou.")
        << ramas;
    EXPECT_EQ(r.text.size(), 85u);
    // Even when the removal fails, the key is dropped, so the app stays locked.
    EXPECT_FALSE(stare_app()["descuiat"]) << ramas;
    // Clears the blocking directory so the next round starts from an empty folder.
    fs::remove_all(dosar.cale() / ramas);
  }
}

// A wipe killed after any one of its removals leaves nothing that a PIN
// opens or counts on, and the next PIN starts on an empty store.
TEST_F(Pin, StergereaUcisaDupaFiecareFisier) {
  // Each round kills the wipe after one more removal than the round before. The loop stops once
  // the wipe runs to its end without being killed, so every point at which it can stop gets a
  // round.
  for (int ucis_dupa = 1;; ++ucis_dupa) {
    SCOPED_TRACE(fmt::format("killed after removal {}", ucis_dupa));
    reusit("seteaza_pin", pin("2468"));
    seteaza("server", "vechi");
    reusit("blocheaza");
    // The write-ahead log and its index, as another connection keeps them.
    for (const char* f : {"zulvo-ziri.db-wal", "zulvo-ziri.db-shm"})
      std::ofstream(dosar.cale() / f) << "x";
    auto f = *fisier();
    // A counter of 7 means the single wrong PIN below is the one that triggers the wipe.
    f.incercari_gresite = 7;
    ASSERT_TRUE(seif::FisierChei::scrie(dosar.cale(), f));
    // descuie is called directly here, outside the bridge, so the kill helper can stop it in the
    // middle of its removals.
    auto sfarsit = ziri::teste::ucide_dupa_apel([&] { (void)descuie(stare, "0000"); },
                                                ziri::teste::apeluri_stergere(), ucis_dupa);

    EXPECT_FALSE(exista("chei.json"));
    EXPECT_FALSE(stare_app()["are_pin"]);
    esuat("descuie", pin("2468"), "Nu există PIN setat pe acest calculator.");
    esuat("descuie", pin("0000"), "Nu există PIN setat pe acest calculator.");
    reusit("seteaza_pin", pin("1357"));
    for (const char* f : {"zulvo-ziri.db", "zulvo-ziri.db-wal", "zulvo-ziri.db-shm"})
      EXPECT_FALSE(exista(f)) << f;
    // The new PIN must start on an empty store: no documents, and none of the old settings.
    reusit("lista_documente", "{}", "[]");
    EXPECT_EQ(stare_app()["server"], "");
    reusit("uita_pinul");
    if (sfarsit == ziri::teste::Sfarsit::Terminat) break;
  }
}

TEST_F(Pin, PinNouStergeBazaUneiCheiVechi) {
  reusit("seteaza_pin", pin("1234"));
  seteaza("server", "vechi");
  // A document the new key cannot read: left in place, it fails the list.
  db::Document d;
  // Saved under the old key; a new key cannot decrypt it, so if the old database were kept,
  // listing documents would fail.
  d.id = "vechi", d.tip = "T", d.titlu = "sub cheia veche", d.stare = "nou", d.actualizat = 1;
  ASSERT_TRUE(deschide_baza(stare)->salveaza_document(d));
  reusit("blocheaza");
  // A damaged key file reads as no PIN, which leaves the old database behind with no key for it.
  std::ofstream(dosar.cale() / "chei.json") << "deteriorat";  // reads as no PIN
  EXPECT_FALSE(stare_app()["are_pin"]);
  // Setting a new PIN has to throw away that leftover database; the empty list and the empty
  // server show that it did.
  reusit("seteaza_pin", pin("9876"));
  reusit("lista_documente", "{}", "[]");
  EXPECT_EQ(stare_app()["server"], "");
}

TEST_F(Pin, BlocatFaraFisierDeBaza) {
  const std::pair<const char*, const char*> comenzi[] = {
      {"lista_documente", "{}"},
      {"marcheaza_acceptat", R"({"id":"a","acceptat":true})"},
      {"schimba_inactivitatea", R"({"minute":3})"},
      {"deconecteaza", "{}"},
  };
  // Every command that needs the store is refused while locked, and locking with nothing open
  // still succeeds. The folder stays empty, so no refusal created a file.
  for (const auto& [nume, argumente] : comenzi) esuat(nume, argumente, "BLOCAT");
  reusit("blocheaza");
  EXPECT_TRUE(fs::is_empty(dosar.cale()));
}

}  // namespace
}  // namespace ziri::comenzi
