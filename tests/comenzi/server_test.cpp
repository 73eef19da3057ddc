// The log-in, sync and document-view commands through the bridge, against
// the development server on loopback.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <random>
#include <thread>

#include "comenzi/apel.h"
#include "comenzi/jurnal.h"
#include "comenzi/poarta.h"
#include "rulare/rulare.h"
#include "seif/dosar_temp.h"
#include "seif/seif.h"
#include "server_dezvoltare.h"

namespace ziri::comenzi {
namespace {

namespace fs = std::filesystem;
namespace sd = ziri::server_dezvoltare;
using teste::apeleaza;
using OJson = nlohmann::ordered_json;

struct Comenzi : ::testing::Test {
  void SetUp() override {
    // The third argument 1 makes the value replace any no_proxy already set in the environment.
    setenv("no_proxy", "127.0.0.1,localhost",
           1);  // a proxy from the environment must not catch loopback
    // A failed start stops the test here, before its body runs, so no test ever talks to a server
    // that is not up.
    ASSERT_TRUE(server.porneste());
  }

  // Gives the state a fresh random 32-byte key. Tests that skip this call run with the state
  // locked, where the commands shown answer "BLOCAT".
  void descuie() {
    std::array<std::uint8_t, 32> octeti;
    std::random_device r;
    // Each draw from random_device is cut to its low 8 bits by the cast.
    for (auto& o : octeti) o = static_cast<std::uint8_t>(r());
    ASSERT_TRUE(stare.retine_cheia(CheieDate(std::span<const std::uint8_t, 32>(octeti))));
  }

  // Sends the arguments as JSON text through teste::apeleaza with the fixture's state and runtime.
  // Commands without arguments get an empty object.
  Raspuns apel(const std::string& nume, const OJson& argumente = OJson::object()) {
    return apeleaza(stare, rulare, nume, argumente.dump());
  }

  // Only the address and password vary between tests; the email is always sd::kEmail.
  Raspuns autentifica(const std::string& adresa, const std::string& parola = sd::kParola) {
    return apel("autentifica", {{"server", adresa}, {"email", sd::kEmail}, {"parola", parola}});
  }

  // Opens a new handle on each call, so a value read after a command sees what that command
  // committed. The temporaries made in setare and jurnal are dropped at the end of their
  // statement.
  db::Db baza() {
    auto b = deschide_baza(stare);
    EXPECT_TRUE(b.has_value());
    return std::move(*b);
  }

  // Empty when the key was never set or was deleted, which is how the tests check that a token is
  // absent.
  std::optional<std::string> setare(const std::string& cheie) {
    return *baza().citeste_setare(cheie);
  }

  std::vector<std::string> jurnal() {
    // Kept in a named variable because linii_jurnal is given the handle itself rather than a
    // temporary.
    auto b = baza();
    return teste::linii_jurnal(b);
  }

  ziri::teste::DosarTemp dosar;
  // Built from dosar.cale(), so dosar must stay declared above it: members are initialised in
  // declaration order.
  StareComuna stare{dosar.cale()};
  rulare::Runtime rulare{2, 2};
  sd::ServerDezvoltare server;
};

// The exact account text the development server returns. Tests compare it against an ordered_json
// dump, so key order matters as well as content.
const std::string kCont =
    R"({"id":"65a1f0c2b3d4e5f607182930","nume":"Maria Ionescu","email":"parinte@exemplu.ro","rol":"parinte","institutie":"Școala Gimnazială nr. 5"})";

TEST_F(Comenzi, autentificareFaraPasulDoi) {
  descuie();
  // Two trailing slashes check that the stored address is kept exactly as typed.
  std::string adresa = server.adresa() + "//";
  auto r = autentifica(adresa);
  ASSERT_TRUE(r.reusit) << r.text;
  auto raspuns = OJson::parse(r.text);
  EXPECT_EQ(raspuns["fel"], "Autentificat");
  EXPECT_EQ(raspuns["cont"].dump(), kCont);
  EXPECT_EQ(setare("server"), adresa);  // slashes kept; only the client drops them
  EXPECT_EQ(setare("token"), raspuns["token"].get<std::string>());
  EXPECT_EQ(setare("cont"), kCont);
  // Even with the address ending in "//", the request path carries no doubled slash.
  EXPECT_EQ(server.cereri().at(0).tinta, "/v1/auth/ziri/login");
  EXPECT_EQ(jurnal(), std::vector<std::string>{"autentificare reușită"});
}

TEST_F(Comenzi, autentificareCuCodulDinPasulDoi) {
  descuie();
  // From here the development server answers a login with a request for a second-step code.
  server.cere_codul(true);
  auto r = autentifica(server.adresa());
  ASSERT_TRUE(r.reusit) << r.text;
  // The first step counts as success but stores no token yet.
  EXPECT_EQ(
      r.text,
      R"({"fel":"Necesita2FA","metoda":"email","mesaj":"Am trimis un cod de verificare pe e-mail."})");
  EXPECT_FALSE(setare("token"));

  OJson argumente{
      {"server", server.adresa()}, {"email", sd::kEmail}, {"parola", sd::kParola}, {"cod", "999"}};
  // A wrong code ("999") fails with the server's message and still leaves no token.
  r = apel("verifica_cod", argumente);
  EXPECT_FALSE(r.reusit);
  EXPECT_EQ(r.text, "Cod de verificare greșit.");
  EXPECT_FALSE(setare("token"));

  argumente["cod"] = sd::kCod;
  r = apel("verifica_cod", argumente);
  ASSERT_TRUE(r.reusit) << r.text;
  EXPECT_EQ(OJson::parse(r.text)["fel"], "Autentificat");
  EXPECT_TRUE(setare("token"));
  // The second step resends the email and password along with the code, and keep is false.
  EXPECT_EQ(
      server.cereri().back().corp,
      R"({"cod":"123456","email":"parinte@exemplu.ro","keep":false,"password":"parola-dezvoltare"})");
}

// The state is never unlocked here. The login still reaches the server once, but answers BLOCAT
// and creates no database file.
TEST_F(Comenzi, autentificareAcceptataCatTimpDateleSuntBlocate) {
  auto r = autentifica(server.adresa());
  EXPECT_FALSE(r.reusit);
  EXPECT_EQ(r.text, "BLOCAT");
  EXPECT_EQ(server.cereri().size(), 1u);  // the server was asked all the same
  EXPECT_FALSE(fs::exists(dosar.cale() / db::kNumeBaza));

  server.cere_codul(true);
  r = autentifica(server.adresa());
  // When the server asks for a code, nothing needs storing, so the locked state does not stop the
  // answer.
  EXPECT_TRUE(r.reusit) << r.text;  // the two-step answer needs no store
  EXPECT_FALSE(fs::exists(dosar.cale() / db::kNumeBaza));
}

TEST_F(Comenzi, oAutentificareEsuataPastreazaSesiuneaStocata) {
  descuie();
  ASSERT_TRUE(autentifica(server.adresa()).reusit);
  auto token = setare("token");
  struct Caz {
    std::string adresa, parola, text;
  };
  // The first case fails at the server with its message. The second has an empty address, so the
  // request cannot be built. Either way the stored session must survive.
  std::vector<Caz> cazuri{
      {server.adresa(), "gresita", "E-mail sau parolă greșită."},
      {"", sd::kParola, "nu se poate ajunge la serverul ZULVO: builder error"},
  };
  for (const auto& c : cazuri) {
    auto r = autentifica(c.adresa, c.parola);
    EXPECT_FALSE(r.reusit);
    EXPECT_EQ(r.text, c.text);
    EXPECT_EQ(setare("token"), token);
    EXPECT_EQ(setare("server"), server.adresa());
  }
}

TEST_F(Comenzi, salvareaAutentificariiEsteToateSauNimic) {
  descuie();
  ASSERT_TRUE(autentifica(server.adresa()).reusit);
  auto token = setare("token");
  // The first login already stored 'cont', so saving it again is an UPDATE that this trigger
  // aborts. That makes the second login fail partway through its save.
  ASSERT_TRUE(baza().executa_lot(
      "CREATE TRIGGER refuza_contul BEFORE UPDATE ON setari WHEN NEW.cheie = 'cont' "
      "BEGIN SELECT RAISE(ABORT, 'refuzat'); END;"));
  // The address gains a "/" so that a partial save would show up as a changed server setting.
  auto r = autentifica(server.adresa() + "/");
  EXPECT_FALSE(r.reusit);
  EXPECT_NE(r.text.find("refuzat"), std::string::npos) << r.text;
  // Neither the new address nor the new token without the other.
  EXPECT_EQ(setare("server"), server.adresa());
  EXPECT_EQ(setare("token"), token);
  // The failed login leaves no journal line; only the first success is there.
  EXPECT_EQ(jurnal().size(), 1u);
}

// Apart from id, title, state and error message, every field is the same constant on each call.
// Two calls with the same arguments therefore compare equal.
db::Document local(std::string id, std::string stare,
                   std::optional<std::string> mesaj = std::nullopt) {
  return db::Document{id,  "T", "", "vechi " + id, "copil", "scoala", std::nullopt, std::nullopt,
                      "f", "m", 1,  stare,         mesaj,   100};
}

// A server list entry; its null numar and size 7 are checked on overwritten and new rows.
OJson de_pe_server(std::string id, std::string titlu) {
  return OJson{{"id", id}, {"tip", "ACORD"}, {"titlu", titlu}, {"numar", nullptr}, {"marime", 7}};
}

TEST_F(Comenzi, sincronizareaAmestecaListaInDocumenteleLocale) {
  descuie();
  ASSERT_TRUE(autentifica(server.adresa()).reusit);
  struct Caz {
    std::string id, stare_locala;
    bool suprascris;
  };
  // Only x1 is both de_semnat and on the server list, so only it is overwritten. x2–x5 are listed
  // but in other states and stay as they are. x6 is unlisted and stays too, since sync deletes
  // nothing.
  std::vector<Caz> locale{
      {"x1", "de_semnat", true},     {"x2", "acceptat", false}, {"x3", "eroare", false},
      {"x4", "semnat_local", false}, {"x5", "trimis", false},   {"x6", "de_semnat", false},
  };
  {
    auto b = baza();
    for (const auto& c : locale) {
      ASSERT_TRUE(b.salveaza_document(
          local(c.id, c.stare_locala,
                c.stare_locala == "eroare" ? std::optional<std::string>("e") : std::nullopt)));
      Octeti pdf{1, 2};
      // Each local document gets a two-byte cached file, checked below to survive the sync.
      ASSERT_TRUE(b.salveaza_fisier(c.id, "original", pdf));
    }
  }
  std::vector<OJson> lista;
  for (auto id : {"x1", "x2", "x3", "x4", "x5"})
    lista.push_back(de_pe_server(id, std::string("nou ") + id));
  lista.push_back(de_pe_server("n1", "prima"));
  lista.push_back(de_pe_server("n2", "alta"));
  // n1 is listed twice: it counts once as new, and its later entry, "a doua", is what is stored.
  lista.push_back(de_pe_server("n1", "a doua"));
  std::vector<nlohmann::json> lista_server(lista.begin(), lista.end());
  server.seteaza_documente(lista_server);

  auto inainte = db::acum();
  auto r = apel("sincronizeaza");
  ASSERT_TRUE(r.reusit) << r.text;
  // Two new ids (n1, n2) give "2". The store then holds 6 local plus 2 new, which is 8.
  EXPECT_EQ(r.text, "2");

  auto b = baza();
  for (const auto& c : locale) {
    auto d = b.document(c.id)->value();
    if (c.suprascris) {
      EXPECT_EQ(d.titlu, "nou " + c.id);
      // An overwritten row takes title and size from the server, an empty tip_eticheta, and an
      // actualizat at or after inainte.
      EXPECT_EQ(d.tip_eticheta, "");
      EXPECT_EQ(d.marime, 7);
      EXPECT_GE(d.actualizat, inainte);
    } else {
      // Passing d's own error message keeps the comparison on the other fields; the next line
      // checks only that the message is present for the "eroare" row.
      EXPECT_EQ(d, local(c.id, c.stare_locala, d.mesaj_eroare)) << c.id;
      EXPECT_EQ(d.mesaj_eroare.has_value(), c.stare_locala == "eroare");
    }
    EXPECT_TRUE(b.fisier(c.id, "original")->has_value()) << c.id;  // cached files stay
  }
  auto n1 = b.document("n1")->value();
  EXPECT_EQ(n1.titlu, "a doua");
  // A new document starts as de_semnat, with no number and no error message.
  EXPECT_EQ(n1.stare, "de_semnat");
  EXPECT_FALSE(n1.numar);
  EXPECT_FALSE(n1.mesaj_eroare);
  EXPECT_EQ(b.lista_documente(std::nullopt)->size(), 8u);
  EXPECT_EQ(jurnal().back(), "sincronizare: 8 documente, 2 noi");
}

// Runs a single-value query straight on the raw SQLite connection. Returns the first column of the
// first row, or -1 when no row comes back.
std::int64_t numar(db::Db& b, const char* sql) {
  sqlite3_stmt* s = nullptr;
  sqlite3_prepare_v2(b.conexiune.get(), sql, -1, &s, nullptr);
  std::int64_t n = -1;
  if (sqlite3_step(s) == SQLITE_ROW) n = sqlite3_column_int64(s, 0);
  sqlite3_finalize(s);
  return n;
}

// A document the server lists twice counts as new once, and the later of
// its two entries is what is stored.
TEST_F(Comenzi, unDocumentListatDeDouaOriSeScrieODataCaNou) {
  descuie();
  ASSERT_TRUE(autentifica(server.adresa()).reusit);
  auto lista = sd::ServerDezvoltare::documente_generate(3);
  // The third entry reuses the first one's id, leaving 2 distinct ids. That gives 2 new documents
  // and 2 rows.
  lista[2]["id"] = lista[0]["id"];
  lista[2]["titlu"] = "A doua intrare";
  server.seteaza_documente(lista);
  EXPECT_EQ(apel("sincronizeaza").text, "2");
  auto b = baza();
  EXPECT_EQ(numar(b, "SELECT count(*) FROM documente"), 2);
  EXPECT_EQ(b.document(lista[0]["id"].get<std::string>())->value().titlu, "A doua intrare");
}

// A re-sync of a list the store already holds as it is writes no row (a
// trigger counts every insert and update of documente), and keeps each
// document's time; one document changed on the server is the one write.
TEST_F(Comenzi, oResincronizareFaraNimicNouNuScrieNimic) {
  descuie();
  ASSERT_TRUE(autentifica(server.adresa()).reusit);
  auto lista = sd::ServerDezvoltare::documente_generate(1200);
  server.seteaza_documente(lista);
  ASSERT_EQ(apel("sincronizeaza").text, "1200");
  // Both triggers log each written id into scrieri. Setting actualizat to 7 also fires the update
  // trigger, which is why scrieri is emptied last.
  ASSERT_TRUE(
      baza().executa_lot("CREATE TABLE scrieri(id TEXT);"
                         "CREATE TRIGGER la_inserare AFTER INSERT ON documente BEGIN "
                         "INSERT INTO scrieri VALUES(new.id); END;"
                         "CREATE TRIGGER la_actualizare AFTER UPDATE ON documente BEGIN "
                         "INSERT INTO scrieri VALUES(new.id); END;"
                         "UPDATE documente SET actualizat = 7;"
                         "DELETE FROM scrieri;"));

  auto r = apel("sincronizeaza");
  // The list is identical to what is stored, so there are 0 new, no rows written, and all 1200
  // times still 7.
  EXPECT_EQ(r.text, "0");
  {
    auto b = baza();
    EXPECT_EQ(numar(b, "SELECT count(*) FROM scrieri"), 0);
    EXPECT_EQ(numar(b, "SELECT count(*) FROM documente WHERE actualizat = 7"), 1200);
  }
  EXPECT_EQ(jurnal().back(), "sincronizare: 1200 documente, 0 noi");

  lista[700]["titlu"] = "Titlu schimbat";
  server.seteaza_documente(lista);
  // A changed title is not a new document, so the answer stays "0". Only that one row is
  // rewritten, and its time moves past 7.
  EXPECT_EQ(apel("sincronizeaza").text, "0");
  auto b = baza();
  EXPECT_EQ(numar(b, "SELECT count(*) FROM scrieri"), 1);
  auto schimbat = b.document(lista[700]["id"].get<std::string>())->value();
  EXPECT_EQ(schimbat.titlu, "Titlu schimbat");
  EXPECT_GT(schimbat.actualizat, 7);
}

// A store error in the middle of a sync answers its text, and every
// document before it stays written, also those of the batch it broke.
TEST_F(Comenzi, oEroareLaSincronizarePastreazaCeEraScris) {
  descuie();
  ASSERT_TRUE(autentifica(server.adresa()).reusit);
  auto lista = sd::ServerDezvoltare::documente_generate(1000);
  {
    auto b = baza();
    // A local row with the id of entry 700 is saved first, then its date column is replaced by a
    // two-byte blob, which cannot be read back.
    ASSERT_TRUE(b.salveaza_document(local(lista[700]["id"].get<std::string>(), "de_semnat")));
    ASSERT_TRUE(b.executa("UPDATE documente SET date = x'0102' WHERE id = ?1",
                          lista[700]["id"].get<std::string>()));
  }
  server.seteaza_documente(lista);
  auto r = apel("sincronizeaza");
  EXPECT_FALSE(r.reusit);
  EXPECT_EQ(r.text, "date locale deteriorate: blob prea scurt");
  auto b = baza();
  // 701 is the 700 entries before index 700 written by the sync, plus the damaged row already
  // there. Entry 699 exists and 701 does not, so the sync stopped at 700.
  EXPECT_EQ(numar(b, "SELECT count(*) FROM documente"), 701);
  EXPECT_TRUE(b.document(lista[699]["id"].get<std::string>())->has_value());
  EXPECT_FALSE(b.document(lista[701]["id"].get<std::string>())->has_value());
}

TEST_F(Comenzi, sincronizareaFaraSesiune) {
  // Locked state gives BLOCAT. Unlocked with no token gives NEAUTENTIFICAT. Neither reaches the
  // server.
  auto r = apel("sincronizeaza");
  EXPECT_EQ(r.text, "BLOCAT");
  descuie();
  r = apel("sincronizeaza");
  EXPECT_EQ(r.text, "NEAUTENTIFICAT");
  EXPECT_TRUE(server.cereri().empty());

  // A stored token without an address: the request cannot be built, the token stays.
  ASSERT_TRUE(baza().seteaza_setare("token", "t"));
  r = apel("sincronizeaza");
  EXPECT_EQ(r.text, "nu se poate ajunge la serverul ZULVO: builder error");
  EXPECT_EQ(setare("token"), "t");
}

// Unlike a failed build of the request, a rejected session clears the token. The server address is
// kept.
TEST_F(Comenzi, oSesiuneExpirataLaSincronizareStergeTokenul) {
  descuie();
  ASSERT_TRUE(autentifica(server.adresa()).reusit);
  server.expira_sesiunile();
  auto r = apel("sincronizeaza");
  EXPECT_FALSE(r.reusit);
  EXPECT_EQ(r.text, "NEAUTENTIFICAT");
  EXPECT_FALSE(setare("token"));
  EXPECT_EQ(setare("server"), server.adresa());
  EXPECT_EQ(jurnal().back(), "sesiunea pe server a expirat");

  auto cereri = server.cereri().size();
  // Once the token is gone, a later sync answers without contacting the server.
  EXPECT_EQ(apel("sincronizeaza").text, "NEAUTENTIFICAT");
  EXPECT_EQ(server.cereri().size(), cereri);
}

TEST_F(Comenzi, continutulSeDescarcaOdataApoiVineDinCache) {
  descuie();
  ASSERT_TRUE(autentifica(server.adresa()).reusit);
  ASSERT_TRUE(apel("sincronizeaza").reusit);
  const std::string id = "65a1f0c2b3d4e5f60718293a";
  // The expected answer is the server's PDF for this id, base64-encoded, as a JSON string.
  std::string pdf = sd::ServerDezvoltare::pdf_pentru(id);
  // The string's chars are viewed as bytes to build the span that base64 takes.
  std::string asteptat = OJson(seif::base64(std::span<const std::uint8_t>(
                                   reinterpret_cast<const std::uint8_t*>(pdf.data()), pdf.size())))
                             .dump();

  server.uita_cererile();
  auto r = apel("continut_document", {{"id", id}});
  ASSERT_TRUE(r.reusit) << r.text;
  EXPECT_EQ(r.text, asteptat);
  // The first read downloads the content, in exactly one request.
  EXPECT_EQ(server.cereri().size(), 1u);

  // With the token deleted, the second read can only succeed from the local copy, and it makes no
  // request.
  ASSERT_TRUE(baza().executa("DELETE FROM setari WHERE cheie = ?1", "token"));
  r = apel("continut_document", {{"id", id}});
  EXPECT_EQ(r.text, asteptat);
  EXPECT_EQ(server.cereri().size(), 1u);
}

TEST_F(Comenzi, continutulUnuiDocumentCareNuSePoateLuaSauPastra) {
  EXPECT_EQ(apel("continut_document", {{"id", "x"}}).text, "BLOCAT");
  descuie();
  EXPECT_EQ(apel("continut_document", {{"id", "x"}}).text, "NEAUTENTIFICAT");
  // No sync has run, so the local list is empty for the cases below.
  ASSERT_TRUE(autentifica(server.adresa()).reusit);
  server.uita_cererile();

  struct Caz {
    std::string id;
    bool contine;  // the text holds `text` rather than equals it
    std::string text;
  };
  std::vector<Caz> cazuri{
      {"necunoscut", false, "descărcare eșuată (404 Not Found)"},
      // On the server but not in the local list: the store refuses the file.
      {"65a1f0c2b3d4e5f60718293b", true, "FOREIGN KEY"},
  };
  for (const auto& c : cazuri) {
    auto r = apel("continut_document", {{"id", c.id}});
    EXPECT_FALSE(r.reusit);
    if (c.contine)
      EXPECT_NE(r.text.find(c.text), std::string::npos) << r.text;
    else
      EXPECT_EQ(r.text, c.text);
  }
  // Each failing case made exactly one request.
  EXPECT_EQ(server.cereri().size(), cazuri.size());

  server.expira_sesiunile();
  // An expired session during a download also clears the stored token.
  EXPECT_EQ(apel("continut_document", {{"id", "65a1f0c2b3d4e5f60718293a"}}).text, "NEAUTENTIFICAT");
  EXPECT_FALSE(setare("token"));
}

// Requests that wait on a stalled server hold no worker: with twice as many
// of them as workers, a token listing (a task with blocking work) and the
// status read still answer at once, and the stalled calls answer once the
// server goes away.
TEST_F(Comenzi, cereriBlocateNuOcupaLucratorii) {
  using namespace std::chrono_literals;
  descuie();
  // Server and token are written directly rather than by logging in, so no request happens before
  // the stalled answers are programmed.
  ASSERT_TRUE(baza().seteaza_setare("server", server.adresa()));
  ASSERT_TRUE(baza().seteaza_setare("token", "t"));
  // Warm: the first driver scan loads the modules.
  ASSERT_TRUE(apel("detecteaza_tokenuri").reusit);

  // Each programmed answer carries the given body and uses the blocat final state. The test only
  // needs these requests to stay unanswered until the server stops.
  const auto blocat = [](std::string corp) {
    sd::RaspunsProgramat r;
    r.corp = std::move(corp);
    r.final_ = sd::RaspunsProgramat::Final::blocat;
    r.trimise = 5;
    return r;
  };
  server.programeaza("POST", "/graphql", blocat(R"({"data":{"documenteDeSemnat":[]}})"));
  server.programeaza("POST", "/v1/auth/ziri/login", blocat(R"({"token":"t"})"));
  server.programeaza("POST", "/v1/auth/ziri/verifica-2fa", blocat(R"({"token":"t"})"));
  server.uita_cererile();

  struct Blocata {
    std::string comanda;
    OJson argumente;
  };
  const OJson login = {{"server", server.adresa()}, {"email", sd::kEmail}, {"parola", sd::kParola}};
  OJson cod = login;
  cod["cod"] = sd::kCod;
  const std::vector<Blocata> blocate{{"sincronizeaza", OJson::object()},
                                     {"sincronizeaza", OJson::object()},
                                     {"autentifica", login},
                                     {"verifica_cod", cod}};
  ASSERT_EQ(blocate.size(), 2 * 2u);  // twice the workers of the fixture's runtime

  // Dispatches a command and returns a future that the command's callback fulfils. The promise
  // sits behind a shared_ptr so the capturing lambda stays copyable.
  auto porneste = [&](const std::string& comanda, const OJson& argumente) {
    auto promis = std::make_shared<std::promise<Raspuns>>();
    auto viitor = promis->get_future();
    Apel a{comanda, argumente.dump(), false,
           [promis](Raspuns r) { promis->set_value(std::move(r)); }};
    EXPECT_TRUE(dispecer_comenzi(a, stare, rulare));
    return viitor;
  };
  std::vector<std::future<Raspuns>> asteptate;
  for (const auto& b : blocate) asteptate.push_back(porneste(b.comanda, b.argumente));
  // Polls every 10ms, for up to 20s, until all four stalled requests have reached the server. Only
  // then is it sure they are in flight.
  for (auto pana = std::chrono::steady_clock::now() + 20s;
       server.cereri().size() < blocate.size() && std::chrono::steady_clock::now() < pana;)
    std::this_thread::sleep_for(10ms);
  ASSERT_EQ(server.cereri().size(), blocate.size())
      << "the stalled requests did not all reach the server";

  for (const char* comanda : {"detecteaza_tokenuri", "stare_aplicatie"}) {
    auto raspuns = porneste(comanda, OJson::object());
    // Each of these commands must answer within 1s while all four calls stall.
    ASSERT_EQ(raspuns.wait_for(1s), std::future_status::ready)
        << comanda << " waited behind the stalled requests";
    EXPECT_TRUE(raspuns.get().reusit) << comanda;
  }
  for (auto& a : asteptate)
    EXPECT_EQ(a.wait_for(0s), std::future_status::timeout) << "a stalled call answered early";

  // Stopping the server ends the stalled connections. Each call must then answer, with a failure,
  // within 30s.
  server.opreste();
  for (std::size_t i = 0; i < asteptate.size(); ++i) {
    ASSERT_EQ(asteptate[i].wait_for(30s), std::future_status::ready) << blocate[i].comanda;
    EXPECT_FALSE(asteptate[i].get().reusit) << blocate[i].comanda;
  }
}

}  // namespace
}  // namespace ziri::comenzi
