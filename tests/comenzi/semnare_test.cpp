// Sign and send through the bridge: documents synced from the development
// server, signed on a SoftHSM token (through the stub, which counts the
// log-ins), uploaded back and checked with pdfsig.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <regex>
#include <stdexcept>

#include "comenzi/apel.h"
#include "comenzi/jurnal.h"
#include "comenzi/poarta.h"
#include "rulare/rulare.h"
#include "seif/dosar_temp.h"
#include "seif/seif.h"
#include "server_dezvoltare.h"
#include "token/mediu.h"

namespace ziri::comenzi {
namespace {

namespace fs = std::filesystem;
namespace sd = ziri::server_dezvoltare;
namespace proba = ziri::token::proba;
using OJson = nlohmann::ordered_json;

// Both the downloads (GET) and the uploads (POST) of a document go to this prefix followed by its
// id; `descarcari` and the programmed answers build their targets from it.
const std::string kCale = "/v1/semnaturi/document/";

// One application: its data folder, state, runtime and server.
struct Aplicatie {
  // Members are built in the order they are declared, so `dosar` exists before `stare` takes its
  // path. They are destroyed in reverse order: the server first, then the runtime, the state and,
  // last, the folder.
  ziri::teste::DosarTemp dosar;
  StareComuna stare{dosar.cale()};
  rulare::Runtime rulare{2, 2};
  sd::ServerDezvoltare server;

  Aplicatie() {
    // This sets the variable for the whole process, before the server starts and before any call
    // is made.
    setenv("no_proxy", "127.0.0.1,localhost", 1);  // loopback never goes through a proxy
    if (!server.porneste()) throw std::runtime_error("the development server did not start");
  }

  // The arguments go to the bridge as JSON text, as the page sends them. With no arguments the
  // text is "{}".
  Raspuns apel(const std::string& nume, const OJson& argumente = OJson::object()) {
    return teste::apeleaza(stare, rulare, nume, argumente.dump());
  }

  // The key bytes are fixed (1, 8, 15, … for i = 0, 1, 2, …), so each call builds the same key.
  // This lets a test unlock again after a lock and still read data written under the first unlock.
  void descuie() {
    std::array<std::uint8_t, 32> octeti{};
    for (std::size_t i = 0; i < octeti.size(); ++i)
      octeti[i] = static_cast<std::uint8_t>(i * 7 + 1);
    if (!stare.retine_cheia(CheieDate(std::span<const std::uint8_t, 32>(octeti))))
      throw std::runtime_error("unlock failed");
  }

  // Unlocked, logged in and synced: the server's documents are "de_semnat".
  void conecteaza() {
    descuie();
    // Any failure here throws with the answer's text. A broken setup then stops the test instead
    // of showing up later as an unrelated mismatch.
    auto r = apel("autentifica",
                  {{"server", server.adresa()}, {"email", sd::kEmail}, {"parola", sd::kParola}});
    if (!r.reusit) throw std::runtime_error("log-in: " + r.text);
    r = apel("sincronizeaza");
    if (!r.reusit) throw std::runtime_error("sync: " + r.text);
  }

  // Each call opens a new handle on the database. The helpers below each use one for a single
  // read, so they see what the calls just before them committed.
  db::Db baza() {
    auto b = deschide_baza(stare);
    if (!b) throw std::runtime_error(b.error());
    return std::move(*b);
  }
  // Gives nullopt when no document with this id is stored, as the "necunoscut" checks expect.
  std::optional<db::Document> document(const std::string& id) { return *baza().document(id); }
  bool are_fisier(const std::string& id, const std::string& fel) {
    return baza().fisier(id, fel)->has_value();
  }
  std::optional<std::string> setare(const std::string& cheie) {
    return *baza().citeste_setare(cheie);
  }

  std::vector<std::string> jurnal() {
    auto b = baza();
    return teste::linii_jurnal(b);
  }

  // Counts only GET requests whose target is exactly this document's path. Each bool adds 0 or 1.
  // A document already cached before signing gives 0.
  long descarcari(const std::string& id) const {
    long n = 0;
    for (const auto& c : server.cereri()) n += c.metoda == "GET" && c.tinta == kCale + id;
    return n;
  }
};

sd::RaspunsProgramat raspuns(int status, std::string corp = "",
                             std::string tip = "application/json") {
  sd::RaspunsProgramat r;
  r.status = status;
  r.corp = std::move(corp);
  r.tip = std::move(tip);
  return r;
}

std::vector<std::string> iduri(const std::vector<sd::json>& documente) {
  std::vector<std::string> v;
  for (const auto& d : documente) v.push_back(d["id"]);
  return v;
}

// The text between `inceput` and the next ')' in a signed PDF.
std::string camp(const std::string& pdf, const std::string& inceput) {
  // `rfind` takes the last occurrence. For "(Data: X)" the result is "X". Without a following ')',
  // the substring runs to the end of the text.
  auto p = pdf.rfind(inceput);
  if (p == std::string::npos) return {};
  p += inceput.size();
  return pdf.substr(p, pdf.find(')', p) - p);
}

void verifica_cu_pdfsig(const fs::path& dosar, const std::string& pdf, const std::string& nume) {
  // The PDF is written into the app's temporary folder so pdfsig can read it from a file.
  // `-nocert` checks the signature without checking the certificate.
  auto cale = dosar / (nume + ".pdf");
  std::ofstream(cale, std::ios::binary) << pdf;
  auto iesire = proba::ruleaza(fmt::format("pdfsig -nocert '{}'", cale.string()));
  EXPECT_NE(iesire.text.find("Signature Validation: Signature is Valid."), std::string::npos)
      << iesire.text;
  EXPECT_NE(iesire.text.find("Total document signed"), std::string::npos) << iesire.text;
}

// The stub calls this at each signature: the local data lock in mid-batch.
StareComuna* de_blocat_la_semnare = nullptr;
// A plain function reads this global because the stub takes a function with no context. A null
// pointer means signing goes on without locking.
void blocheaza_la_semnare() {
  if (de_blocat_la_semnare) de_blocat_la_semnare->uita_cheia();
}

struct Semnare : ::testing::Test {
  // Each test gets a new token and a stub set to pass through to SoftHSM. TearDown clears the
  // global so a later test never locks a state that is already gone.
  proba::TokenProba token{proba::TokenProba::Sursa::Noua};
  proba::Stub stub;

  void SetUp() override { stub.configureaza({.modul_real = proba::kSoftHsm.c_str()}); }
  void TearDown() override { de_blocat_la_semnare = nullptr; }

  Raspuns semneaza(Aplicatie& app, const std::vector<std::string>& ids,
                   const std::string& pin = proba::kPin, const std::string& certificat = "01") {
    return app.apel("semneaza_documente", {{"ids", ids},
                                           {"caleDriver", proba::kModulProba},
                                           {"slot", token.slot()},
                                           {"pinToken", pin},
                                           {"certificat", certificat}});
  }
};

TEST_F(Semnare, SemneazaSiTrimiteDocumentele) {
  Aplicatie app;
  app.conecteaza();
  const auto documente = sd::ServerDezvoltare::documente_initiale();
  const auto ids = iduri(documente);
  // Opening the first document stores its content, so signing it needs no download.
  // `descarcari(ids[0])` checks this below.
  ASSERT_TRUE(app.apel("continut_document", {{"id", ids[0]}}).reusit);  // the first one is cached
  // Forgets the log-in and sync requests, so the counts below cover only the signing call.
  app.server.uita_cererile();

  auto r = semneaza(app, ids);
  ASSERT_TRUE(r.reusit) << r.text;
  EXPECT_EQ(r.text, R"({"semnate":3,"esuate":0,"mesaje":[]})");
  // One log-in to the token serves all three documents.
  EXPECT_EQ(stub.apeluri("C_Login"), 1);
  EXPECT_EQ(app.descarcari(ids[0]), 0);
  EXPECT_EQ(app.descarcari(ids[1]), 1);

  auto primite = app.server.fisiere();
  ASSERT_EQ(primite.size(), 3u);
  std::string data_afisata;
  for (std::size_t i = 0; i < ids.size(); ++i) {
    SCOPED_TRACE(ids[i]);
    // The uploads arrive in the same order as the ids.
    const auto& f = primite[i];
    EXPECT_EQ(f.tinta, kCale + ids[i]);
    EXPECT_EQ(f.camp, "fisier");
    EXPECT_EQ(f.nume_fisier, documente[i]["fisier"]);
    EXPECT_EQ(f.tip, "application/pdf");
    verifica_cu_pdfsig(app.dosar.cale(), f.continut, fmt::format("trimis{}", i));
    // The certificate holder and the account's institution, without diacritics.
    EXPECT_NE(f.continut.find("(Stefan Taranu-Ionescu) Tj"), std::string::npos);
    EXPECT_NE(f.continut.find("(Scoala Gimnaziala nr. 5) Tj"), std::string::npos);
    // The first document's shown date is the reference: every document in the batch must carry the
    // same date.
    if (i == 0) data_afisata = camp(f.continut, "(Data: ");
    EXPECT_EQ(camp(f.continut, "(Data: "), data_afisata);

    auto d = app.document(ids[i]);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->stare, "trimis");
    EXPECT_FALSE(d->mesaj_eroare);
    // Once a document is sent, neither the downloaded original nor the signed file stays stored
    // locally.
    EXPECT_FALSE(app.are_fisier(ids[i], "original"));
    EXPECT_FALSE(app.are_fisier(ids[i], "semnat"));
  }

  // Both dates come from one clock reading: the PDF date is the shown one, with seconds and offset.
  std::smatch afisata, pdf;
  // The shown date has the form dd.mm.yyyy hh:mm. The PDF's /M value is D:yyyymmddhhmmss followed
  // by an offset. Putting the /M day, month, year, hour and minute back in the shown order must
  // give the same text.
  ASSERT_TRUE(std::regex_match(data_afisata, afisata,
                               std::regex(R"((\d\d)\.(\d\d)\.(\d{4}) (\d\d):(\d\d))")))
      << data_afisata;
  const std::string m = camp(primite[0].continut, "/M (");
  ASSERT_TRUE(std::regex_match(
      m, pdf, std::regex(R"(D:(\d{4})(\d\d)(\d\d)(\d\d)(\d\d)\d\d[+-]\d\d'\d\d')")))
      << m;
  EXPECT_EQ(fmt::format("{}.{}.{} {}:{}", pdf[3].str(), pdf[2].str(), pdf[1].str(), pdf[4].str(),
                        pdf[5].str()),
            data_afisata);

  auto jurnal = app.jurnal();
  // Looks only at the last three log lines, one per document, in the order of the ids.
  std::vector<std::string> ultimele(jurnal.end() - 3, jurnal.end());
  EXPECT_EQ(ultimele, (std::vector<std::string>{"document semnat și trimis: " + ids[0],
                                                "document semnat și trimis: " + ids[1],
                                                "document semnat și trimis: " + ids[2]}));
}

TEST_F(Semnare, FiecareDocumentCuSoartaLui) {
  Aplicatie app;
  const auto generate = sd::ServerDezvoltare::documente_generate(6);
  app.server.seteaza_documente(generate);
  app.conecteaza();
  const auto g = iduri(generate);
  // Each document fails in its own way. g1 and g2 fail at download (500, then 401). g3 and g5 fail
  // at upload (500 with a text body, then 500 with an empty body). g4 fails because of a stored
  // original that is not a PDF.
  app.server.programeaza("GET", kCale + g[1], raspuns(500, "x"));
  app.server.programeaza("GET", kCale + g[2], raspuns(401));
  app.server.programeaza("POST", kCale + g[3], raspuns(500, " disc plin\n", "text/plain"));
  app.server.programeaza("POST", kCale + g[5], raspuns(500));
  const std::string text = "nu e pdf";
  Octeti stricat(text.begin(), text.end());
  // A stored original is used instead of a download. That is why g4 reaches the PDF check without
  // any server request.
  ASSERT_TRUE(app.baza().salveaza_fisier(g[4], "original", stricat));

  // The 7 ids give 1 signed (g0) and 6 failed: the 5 programmed failures plus "necunoscut", which
  // is not stored locally.
  auto r = semneaza(app, {g[0], g[1], g[2], "necunoscut", g[3], g[4], g[5]});
  ASSERT_TRUE(r.reusit) << r.text;
  auto raspuns = OJson::parse(r.text);
  EXPECT_EQ(raspuns["semnate"], 1);
  EXPECT_EQ(raspuns["esuate"], 6);
  // The upload error keeps the server's text exactly as sent, leading space and trailing newline
  // included. An empty body gives the generic upload message.
  EXPECT_EQ(raspuns["mesaje"], OJson({
                                   g[1] + ": descărcare eșuată (500 Internal Server Error)",
                                   g[2] + ": NEAUTENTIFICAT",
                                   "necunoscut: documentul nu e în lista locală",
                                   g[3] + ": semnat, dar netrimis —  disc plin\n",
                                   g[4] + ": documentul nu e un PDF valid",
                                   g[5] + ": semnat, dar netrimis — încărcare eșuată",
                               }));

  struct Caz {
    std::string id, stare;
    std::optional<std::string> mesaj;
    bool original, semnat;
  };
  // A document signed but not uploaded stays "semnat_local" and keeps both its original and its
  // signed file. g4 keeps only its original.
  const std::vector<Caz> cazuri{
      {g[0], "trimis", std::nullopt, false, false},
      {g[1], "eroare", "descărcare eșuată (500 Internal Server Error)", false, false},
      {g[2], "eroare", "NEAUTENTIFICAT", false, false},
      {g[3], "semnat_local", std::nullopt, true, true},
      {g[4], "eroare", "documentul nu e un PDF valid", true, false},
      {g[5], "semnat_local", std::nullopt, true, true},
  };
  for (const auto& c : cazuri) {
    SCOPED_TRACE(c.id);
    auto d = app.document(c.id);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->stare, c.stare);
    EXPECT_EQ(d->mesaj_eroare, c.mesaj);
    EXPECT_EQ(app.are_fisier(c.id, "original"), c.original);
    EXPECT_EQ(app.are_fisier(c.id, "semnat"), c.semnat);
  }
  EXPECT_FALSE(app.document("necunoscut"));
  // The 401 at a download deleted the stored session; the call went on with the one it had.
  EXPECT_FALSE(app.setare("token"));
  auto jurnal = app.jurnal();
  EXPECT_NE(std::ranges::find(jurnal, "sesiunea pe server a expirat"), jurnal.end());
  EXPECT_EQ(jurnal.back(), "document semnat și trimis: " + g[0]);
  // The failures around it do not cost extra token log-ins: one serves the whole batch.
  EXPECT_EQ(stub.apeluri("C_Login"), 1);
}

TEST_F(Semnare, CazuriCareOpresc) {
  const auto ids = iduri(sd::ServerDezvoltare::documente_initiale());
  // Reads the state of each of the three initial documents, in id order.
  auto stari = [&](Aplicatie& app) {
    std::vector<std::string> v;
    for (const auto& id : ids) v.push_back(app.document(id)->stare);
    return v;
  };
  const std::vector<std::string> neatinse(3, "de_semnat");

  struct Caz {
    const char* nume;
    std::vector<std::string> ids;
    std::function<void(Aplicatie&)> pregateste;
    std::string pin;
    bool reusit;
    std::string text;
    std::function<void(Aplicatie&)> verifica;
  };
  const std::vector<Caz> cazuri{
      {"fără sesiune", ids, [](Aplicatie& a) { a.descuie(); }, proba::kPin, false, "NEAUTENTIFICAT",
       [](Aplicatie& a) { EXPECT_TRUE(a.server.cereri().empty()); }},
      {"fără sesiune, fără documente",
       {},
       [](Aplicatie& a) { a.descuie(); },
       proba::kPin,
       false,
       "NEAUTENTIFICAT",
       nullptr},
      {"fără documente",
       {},
       [](Aplicatie& a) { a.conecteaza(); },
       proba::kPin,
       true,
       R"({"semnate":0,"esuate":0,"mesaje":[]})",
       nullptr},
      {"blocat", ids,
       [](Aplicatie& a) {
         a.conecteaza();
         // Logged in but locked: the call must answer BLOCAT.
         a.stare.uita_cheia();
       },
       proba::kPin, false, "BLOCAT", nullptr},
      {"PIN greșit", ids, [](Aplicatie& a) { a.conecteaza(); }, "000000", false,
       "PIN-ul tokenului e greșit",
       [&](Aplicatie& a) {
         EXPECT_EQ(stari(a), neatinse);
         for (const auto& id : ids) EXPECT_TRUE(a.are_fisier(id, "original")) << id;
         EXPECT_TRUE(a.server.fisiere().empty());
       }},
      {"blocat în timpul semnării", ids,
       [this](Aplicatie& a) {
         a.conecteaza();
         // The stub calls `blocheaza_la_semnare` at each signature, so the data key is forgotten
         // after the batch has started.
         de_blocat_la_semnare = &a.stare;
         stub.configureaza(
             {.modul_real = proba::kSoftHsm.c_str(), .la_semnare = blocheaza_la_semnare});
       },
       proba::kPin, false, "BLOCAT",
       [&](Aplicatie& a) {
         // Cleared before the checks, so nothing locks again while they run.
         de_blocat_la_semnare = nullptr;
         EXPECT_EQ(stari(a), neatinse);
         EXPECT_FALSE(a.are_fisier(ids[0], "semnat"));
         EXPECT_TRUE(a.server.fisiere().empty());
       }},
      {"semnarea nu pornește", ids,
       [](Aplicatie& a) {
         a.conecteaza();
         // The runtime refuses blocking work, so signing cannot start and no document changes.
         a.rulare.refuza_blocante();
       },
       proba::kPin, false, "semnarea nu a putut porni",
       [&](Aplicatie& a) { EXPECT_EQ(stari(a), neatinse); }},
      {"sesiune expirată la încărcare", ids,
       [&](Aplicatie& a) {
         a.conecteaza();
         // The second upload gets a 401. The first document is already sent, the second stays
         // signed locally, the third is never touched, and the whole call answers NEAUTENTIFICAT.
         a.server.programeaza("POST", kCale + ids[1], raspuns(401));
       },
       proba::kPin, false, "NEAUTENTIFICAT",
       [&](Aplicatie& a) {
         EXPECT_EQ(stari(a), (std::vector<std::string>{"trimis", "semnat_local", "de_semnat"}));
         EXPECT_TRUE(a.are_fisier(ids[1], "original"));
         EXPECT_TRUE(a.are_fisier(ids[1], "semnat"));
         EXPECT_FALSE(a.are_fisier(ids[2], "semnat"));
         EXPECT_EQ(a.server.fisiere().size(), 1u);
         EXPECT_FALSE(a.setare("token"));
         EXPECT_EQ(a.jurnal().back(), "sesiunea pe server a expirat");
       }},
  };
  for (const auto& c : cazuri) {
    SCOPED_TRACE(c.nume);
    // Reset in every case, because one case installs a signing hook.
    stub.configureaza({.modul_real = proba::kSoftHsm.c_str()});
    Aplicatie app;
    c.pregateste(app);
    // The setup's requests are forgotten, so `cereri()` and `fisiere()` show only what signing
    // sent.
    app.server.uita_cererile();
    auto r = semneaza(app, c.ids, c.pin);
    EXPECT_EQ(r.reusit, c.reusit);
    EXPECT_EQ(r.text, c.text);
    if (c.verifica) {
      // When a case leaves the local data locked, they are unlocked with the same fixed key, so
      // the checks can open the database.
      if (!app.stare.sesiune_locala.blocheaza()->has_value()) app.descuie();
      c.verifica(app);
    }
  }
}

// A certificate outside its validity ends the call before any document is
// downloaded, marked or signed.
TEST_F(Semnare, CertificatInAfaraValabilitatii) {
  const auto ids = iduri(sd::ServerDezvoltare::documente_initiale());
  struct Caz {
    std::string certificat, text;
  };
  const std::vector<Caz> cazuri{
      {"04", "certificatul ales a expirat"},
      {"06", "certificatul ales nu este încă valabil"},
  };
  for (const auto& c : cazuri) {
    SCOPED_TRACE(c.certificat);
    stub.configureaza({.modul_real = proba::kSoftHsm.c_str()});
    Aplicatie app;
    app.conecteaza();
    app.server.uita_cererile();
    // The certificate check happens before anything else. No request reaches the server, the token
    // never starts a signature, and no original is stored.
    auto r = semneaza(app, ids, proba::kPin, c.certificat);
    EXPECT_FALSE(r.reusit);
    EXPECT_EQ(r.text, c.text);
    EXPECT_TRUE(app.server.cereri().empty());
    EXPECT_EQ(stub.apeluri("C_SignInit"), 0);
    for (const auto& id : ids) {
      EXPECT_EQ(app.document(id)->stare, "de_semnat") << id;
      EXPECT_FALSE(app.are_fisier(id, "original")) << id;
    }
  }
}

// A certificate whose end is an hour away still signs, whatever the
// machine's zone: the check compares UTC instants.
TEST_F(Semnare, CertificatCareExpiraPesteOOraSemneaza) {
  using namespace std::chrono;
  // The time is truncated to whole seconds. The certificate is valid from an hour before now until
  // an hour after.
  const auto acum = floor<seconds>(system_clock::now());
  token.adauga_certificat("07", acum - hours(1), acum + hours(1));
  Aplicatie app;
  app.conecteaza();
  const auto ids = iduri(sd::ServerDezvoltare::documente_initiale());
  auto r = semneaza(app, {ids[0]}, proba::kPin, "07");
  ASSERT_TRUE(r.reusit) << r.text;
  EXPECT_EQ(r.text, R"({"semnate":1,"esuate":0,"mesaje":[]})");
  auto primite = app.server.fisiere();
  ASSERT_EQ(primite.size(), 1u);
  verifica_cu_pdfsig(app.dosar.cale(), primite[0].continut, "o_ora");
}

TEST_F(Semnare, ContulStocat) {
  const auto ids = iduri(sd::ServerDezvoltare::documente_initiale());
  struct Caz {
    const char* nume;
    std::function<db::Rez<void>(db::Db&)> cont;
    bool reusit;
  };
  // The stored account is removed, reduced to a name only, or replaced by a single byte that
  // cannot be deciphered. Only the last case stops the call.
  const std::vector<Caz> cazuri{
      {"fără cont",
       [](db::Db& b) { return b.executa("DELETE FROM setari WHERE cheie = ?1", "cont"); }, true},
      {"cont incomplet", [](db::Db& b) { return b.seteaza_setare("cont", R"({"nume":"Maria"})"); },
       true},
      {"cont care nu se descifrează",
       [](db::Db& b) {
         return b.executa("UPDATE setari SET valoare = x'00' WHERE cheie = ?1", "cont");
       },
       false},
  };
  for (const auto& c : cazuri) {
    SCOPED_TRACE(c.nume);
    Aplicatie app;
    app.conecteaza();
    {
      auto baza = app.baza();
      ASSERT_TRUE(c.cont(baza));
    }
    app.server.uita_cererile();
    auto r = semneaza(app, {ids[0]});
    ASSERT_EQ(r.reusit, c.reusit) << r.text;
    if (!c.reusit) {
      // The call's error is the same text that reading the setting directly returns. No request is
      // sent.
      EXPECT_EQ(r.text, app.baza().citeste_setare("cont").error().text());
      EXPECT_TRUE(app.server.cereri().empty());
      continue;
    }
    auto primite = app.server.fisiere();
    ASSERT_EQ(primite.size(), 1u);
    // No institution line: the date moves up to the line it would have taken.
    EXPECT_EQ(primite[0].continut.find("(Scoala Gimnaziala"), std::string::npos);
    EXPECT_NE(primite[0].continut.find("6 23.0 Td (Data: "), std::string::npos);
    EXPECT_NE(primite[0].continut.find("(Stefan Taranu-Ionescu) Tj"), std::string::npos);
  }
}

TEST_F(Semnare, GrupuriDeOptCuUnSingurCeas) {
  Aplicatie app;
  const auto generate = sd::ServerDezvoltare::documente_generate(9);
  app.server.seteaza_documente(generate);
  app.conecteaza();
  // Eight ids that fail before signing make a group that never opens the token.
  std::vector<std::string> ids;
  // 8 missing ids followed by 9 real ones make 17 ids. Groups of eight give one group of missing
  // ids, then a group of 8 real ids, then a group of 1 real id.
  for (int i = 0; i < 8; ++i) ids.push_back(fmt::format("lipsa{}", i));
  for (const auto& id : iduri(generate)) ids.push_back(id);
  app.server.uita_cererile();

  auto r = semneaza(app, ids);
  ASSERT_TRUE(r.reusit) << r.text;
  auto raspuns = OJson::parse(r.text);
  EXPECT_EQ(raspuns["semnate"], 9);
  EXPECT_EQ(raspuns["esuate"], 8);
  // The first group fails before signing, so it never opens the token.
  EXPECT_EQ(stub.apeluri("C_Login"), 2);  // the groups of 8 and of 1
  // A group is downloaded, then signed, then uploaded, before the next begins.
  std::string drum;
  for (const auto& c : app.server.cereri()) drum += c.metoda == "GET" ? 'D' : 'U';
  // The 8 downloads and 8 uploads of the second group come before the single download and upload
  // of the third group.
  EXPECT_EQ(drum, "DDDDDDDDUUUUUUUUDU");

  auto primite = app.server.fisiere();
  ASSERT_EQ(primite.size(), 9u);
  // The date and /M value of the first file must appear in every file, across both signing groups.
  const std::string data = camp(primite[0].continut, "(Data: ");
  const std::string m = camp(primite[0].continut, "/M (");
  ASSERT_FALSE(data.empty());
  ASSERT_FALSE(m.empty());
  for (std::size_t i = 0; i < primite.size(); ++i) {
    // The uploads follow the real ids, which start after the 8 missing ones.
    EXPECT_EQ(primite[i].tinta, kCale + ids[8 + i]);
    EXPECT_EQ(camp(primite[i].continut, "(Data: "), data);
    EXPECT_EQ(camp(primite[i].continut, "/M ("), m);
  }
  verifica_cu_pdfsig(app.dosar.cale(), primite.back().continut, "al_doilea_grup");
}

}  // namespace
}  // namespace ziri::comenzi
