// The signing batch on SoftHSM (through the stub where calls are counted),
// checked with poppler's pdfsig.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <functional>
#include <future>

#include "fixturi.h"
#include "semnare/semnare.h"
#include "token/mediu.h"

namespace ziri::semnare {
namespace {

using namespace token::proba;
using token::InfoDriver;

// The line pdfsig prints for each valid signature.
const std::string kSemnatValid = "Signature Validation: Signature is Valid.";

// pdfsig's verdict on every signature of the file.
void verifica_cu_pdfsig(const std::filesystem::path& dosar, const Octeti& pdf,
                        const std::string& nume) {
  // The path is put in single quotes in a shell command, and the names passed here hold no quote.
  auto cale = dosar / (nume + ".pdf");
  scrie_fisier(cale, pdf);
  // -nocert skips certificate validation, so only the signatures themselves are judged.
  auto iesire = ruleaza(fmt::format("pdfsig -nocert '{}'", cale.string()));
  EXPECT_NE(iesire.text.find(kSemnatValid), std::string::npos) << iesire.text;
  // Requires each signature to cover the whole file.
  EXPECT_NE(iesire.text.find("Total document signed"), std::string::npos) << iesire.text;
  EXPECT_EQ(iesire.text.find("Signature is Invalid"), std::string::npos) << iesire.text;
}

// Ids are doc1, doc2, … in input order, which the tests use to match results to inputs.
std::vector<DocumentDeSemnat> documente(const std::vector<Octeti>& pdfuri) {
  std::vector<DocumentDeSemnat> intrari;
  for (std::size_t i = 0; i < pdfuri.size(); ++i)
    intrari.push_back({fmt::format("doc{}", i + 1), pdfuri[i]});
  return intrari;
}

// Each test gets its own SoftHSM token, with the stub in front of the module counting every
// PKCS#11 call.
struct Lot : ::testing::Test {
  TokenProba token;
  Stub stub;
  ProbaSetari setari;
  void SetUp() override {
    setari.modul_real = kSoftHsm.c_str();
    stub.configureaza(setari);
  }
  auto semneaza(std::vector<DocumentDeSemnat> intrari, const std::string& pin = kPin,
                const std::string& certificat = "01") {
    // The fixture is itself named Lot, so the batch type needs its full name here.
    const ::ziri::semnare::Lot lot{{kModulProba, token.slot(), certificat},
                                   "Cont Local",
                                   "Școala Gimnazială nr. 1",
                                   "16.12.2026 08:00",
                                   "D:20261216080000+02'00'"};
    return semneaza_cu_tokenul(lot, pin, std::move(intrari));
  }
};

TEST_F(Lot, UnDocumentStricatLaMijloc) {
  auto inainte = std::chrono::system_clock::now();
  Octeti stricat{'n', 'u', ' ', 'e', ' ', 'p', 'd', 'f'};
  // A non-PDF in the middle fails only itself. The batch still succeeds, logs in once and makes
  // one C_Sign for each of the two good documents.
  auto rezultat = semneaza(documente({pdf_simplu(1), stricat, pdf_simplu(3)}));
  ASSERT_TRUE(rezultat) << rezultat.error();
  ASSERT_EQ(rezultat->size(), 3u);

  EXPECT_EQ((*rezultat)[0].id, "doc1");
  EXPECT_FALSE((*rezultat)[0].eroare);
  EXPECT_EQ((*rezultat)[1].id, "doc2");
  EXPECT_EQ((*rezultat)[1].eroare.value_or(""), "documentul nu e un PDF valid");
  EXPECT_TRUE((*rezultat)[1].pdf.empty());
  EXPECT_EQ((*rezultat)[2].id, "doc3");
  EXPECT_FALSE((*rezultat)[2].eroare);

  EXPECT_EQ(stub.apeluri("C_Login"), 1);
  EXPECT_EQ(stub.apeluri("C_Sign"), 2);
  EXPECT_EQ(stub.apeluri("C_Finalize"), 1);

  // Documents of a batch share one signing time, a 13-character UTC text of the form
  // YYMMDDHHMMSSZ, taken from the clock at signing.
  auto moment = moment_semnare((*rezultat)[0].pdf);
  ASSERT_EQ(moment.size(), 13u);
  EXPECT_EQ(moment, moment_semnare((*rezultat)[2].pdf));
  auto text_utc = [](std::chrono::system_clock::time_point t) {
    auto s = std::chrono::system_clock::to_time_t(t);
    std::tm tm{};
    gmtime_r(&s, &tm);
    char text[16];
    std::strftime(text, sizeof text, "%y%m%d%H%M%SZ", &tm);
    return std::string(text);
  };
  // Fixed-width digit strings compare like the times they spell, so this bounds the moment between
  // the test's start and now.
  EXPECT_GE(moment, text_utc(inainte));
  EXPECT_LE(moment, text_utc(std::chrono::system_clock::now()));

  verifica_cu_pdfsig(token.dosar(), (*rezultat)[0].pdf, "unu");
  verifica_cu_pdfsig(token.dosar(), (*rezultat)[2].pdf, "trei");
}

// An encrypted document is refused with its reason before the token is
// opened: alone (whatever the PIN) it never reaches the token.
TEST_F(Lot, DocumenteCriptateRefuzateInainteDeToken) {
  using fixturi::Criptare;
  const std::string kCriptat = "documentul este protejat cu parolă și nu poate fi semnat";
  const Octeti criptat = fixturi::cripteaza(pdf_simplu(1), Criptare::Aes256, "");
  const Octeti cu_parola = fixturi::cripteaza(pdf_simplu(2), Criptare::Rc4_128, "utilizator");
  struct Caz {
    const char* nume;
    std::vector<Octeti> pdfuri;
    std::vector<bool> semnate;
    std::string pin;
    long autentificari;
  };
  // Encrypted documents never open the token. With only those there is no C_Initialize or C_Login,
  // and even a wrong PIN goes unnoticed; mixed with plain ones, the token is opened once.
  const std::vector<Caz> cazuri{
      {"doar criptate", {criptat, cu_parola}, {false, false}, kPin, 0},
      {"doar criptate, PIN greșit", {cu_parola}, {false}, "000000", 0},
      {"criptat între altele",
       {pdf_simplu(1), criptat, pdf_simplu(3), cu_parola},
       {true, false, true, false},
       kPin,
       1},
  };
  for (const auto& c : cazuri) {
    SCOPED_TRACE(c.nume);
    // Each case expects its counts from zero, so the stub is configured again first.
    stub.configureaza(setari);
    auto rezultat = semneaza(documente(c.pdfuri), c.pin);
    ASSERT_TRUE(rezultat) << rezultat.error();
    ASSERT_EQ(rezultat->size(), c.pdfuri.size());
    for (std::size_t i = 0; i < c.pdfuri.size(); ++i) {
      const auto& d = (*rezultat)[i];
      EXPECT_EQ(d.id, fmt::format("doc{}", i + 1));
      if (c.semnate[i]) {
        EXPECT_FALSE(d.eroare) << *d.eroare;
        verifica_cu_pdfsig(token.dosar(), d.pdf, fmt::format("criptat_intre_altele{}", i));
      } else {
        EXPECT_EQ(d.eroare.value_or(""), kCriptat);
        EXPECT_TRUE(d.pdf.empty());
      }
    }
    EXPECT_EQ(stub.apeluri("C_Initialize"), c.autentificari);
    EXPECT_EQ(stub.apeluri("C_Login"), c.autentificari);
  }
}

TEST_F(Lot, EroriCareOpresc) {
  struct Caz {
    std::string pin, certificat, text;
  };
  const std::vector<Caz> cazuri{
      {"000000", "01", "PIN-ul tokenului e greșit"},
      {kPin, "99", "certificatul ales nu mai e pe token"},
  };
  for (const auto& c : cazuri) {
    // A wrong PIN or a missing certificate fails the whole batch instead of marking documents, and
    // neither case reaches C_SignInit.
    auto rezultat = semneaza(documente({pdf_simplu(1)}), c.pin, c.certificat);
    ASSERT_FALSE(rezultat);
    EXPECT_EQ(rezultat.error(), c.text);
  }
  EXPECT_EQ(stub.apeluri("C_SignInit"), 0);
}

TEST_F(Lot, ListaGoalaTotSeAutentifica) {
  // Even with nothing to sign, the batch logs in once.
  auto rezultat = semneaza({});
  ASSERT_TRUE(rezultat) << rezultat.error();
  EXPECT_TRUE(rezultat->empty());
  EXPECT_EQ(stub.apeluri("C_Login"), 1);
}

TEST_F(Lot, TokenScosInTimpulLotului) {
  // The stub removes the token after the first signature. Later documents get the per-document
  // error, while the batch itself succeeds.
  setari.semnari_pana_la_scoatere = 1;
  stub.configureaza(setari);
  auto rezultat = semneaza(documente({pdf_simplu(1), pdf_simplu(1), pdf_simplu(2)}));
  ASSERT_TRUE(rezultat) << rezultat.error();
  ASSERT_EQ(rezultat->size(), 3u);
  EXPECT_FALSE((*rezultat)[0].eroare);
  for (int i : {1, 2}) {
    EXPECT_EQ((*rezultat)[i].eroare.value_or(""), "tokenul nu e introdus în calculator");
    EXPECT_TRUE((*rezultat)[i].pdf.empty());
  }
}

// Discovery loads the module the batch holds: it must share it, not finalise it.
std::promise<std::vector<InfoDriver>>* descoperire_in_lot = nullptr;
// Runs only on the first signature: std::exchange clears the pointer first, so the second document
// does not trigger discovery again.
void descopera_in_timpul_semnarii() {
  if (!descoperire_in_lot) return;
  auto* promisiune = std::exchange(descoperire_in_lot, nullptr);
  // Discovery runs on another thread, and get blocks the signing thread until it ends, so the
  // second document is signed after discovery is done with the module.
  auto gasite = std::async(std::launch::async, [] {
    return token::descopera_driverele({{{"Stub", {kModulProba}}}, {}});
  });
  promisiune->set_value(gasite.get());
}

TEST_F(Lot, DescoperireaInTimpulLotului) {
  std::promise<std::vector<InfoDriver>> descoperire;
  auto gasite = descoperire.get_future();
  descoperire_in_lot = &descoperire;
  setari.la_semnare = descopera_in_timpul_semnarii;
  stub.configureaza(setari);

  auto rezultat = semneaza(documente({pdf_simplu(1), pdf_simplu(1)}));
  ASSERT_TRUE(rezultat) << rezultat.error();
  for (const auto& d : *rezultat) EXPECT_FALSE(d.eroare) << *d.eroare;

  // The promise was fulfilled inside the signing hook, so the result is ready as soon as the batch
  // returns.
  ASSERT_EQ(gasite.wait_for(std::chrono::seconds(0)), std::future_status::ready);
  auto drivere = gasite.get();
  ASSERT_EQ(drivere.size(), 1u);
  EXPECT_FALSE(drivere[0].eroare);
  ASSERT_FALSE(drivere[0].tokenuri.empty());
  EXPECT_EQ(drivere[0].tokenuri[0].eticheta, "Ziri Test");
  // One C_Initialize and one C_Finalize in all: discovery shared the loaded module rather than
  // initialising or finalising it again.
  EXPECT_EQ(stub.apeluri("C_Initialize"), 1);
  EXPECT_EQ(stub.apeluri("C_Finalize"), 1);
  verifica_cu_pdfsig(token.dosar(), (*rezultat)[1].pdf, "dupa_descoperire");
}

// A second operation on the token while a batch is logged in: it finds the
// user logged in, and when it ends the batch still is.
std::function<void()>* in_timpul_lotului = nullptr;
void ruleaza_in_timpul_lotului() {
  // Clears the pointer before running, so the operation runs once. The async call and its get keep
  // the signing thread waiting until the operation ends.
  if (auto* operatie = std::exchange(in_timpul_lotului, nullptr))
    std::async(std::launch::async, *operatie).get();
}

TEST_F(Lot, ADouaOperatieInTimpulLotului) {
  struct Caz {
    const char* nume;
    std::function<std::string()> operatie;  // empty when it went well
  };
  const std::vector<Caz> cazuri{
      {"listarea certificatelor",
       [&] {
         auto lista = token::listeaza_certificatele(kModulProba, token.slot(), kPin);
         return lista ? std::string() : lista.error().text();
       }},
      {"un al doilea lot",
       [&] {
         // Calls the fixture's semneaza again from the other thread, running a whole nested batch
         // on the same token.
         auto lot = semneaza(documente({pdf_simplu(2)}));
         if (!lot) return lot.error();
         return lot->size() == 1 && !(*lot)[0].eroare ? std::string()
                                                      : (*lot)[0].eroare.value_or("?");
       }},
  };
  for (const auto& c : cazuri) {
    SCOPED_TRACE(c.nume);
    // Starts non-empty so that an operation that never ran fails the check below.
    std::string eroare_operatie = "nu a rulat";
    std::function<void()> operatie = [&] { eroare_operatie = c.operatie(); };
    in_timpul_lotului = &operatie;
    setari.la_semnare = ruleaza_in_timpul_lotului;
    stub.configureaza(setari);

    auto rezultat = semneaza(documente({pdf_simplu(1), pdf_simplu(3)}));
    // Cleared so that no later hook call reaches operatie, which is destroyed at the end of this
    // iteration.
    in_timpul_lotului = nullptr;
    ASSERT_TRUE(rezultat) << rezultat.error();
    EXPECT_EQ(eroare_operatie, "");
    for (const auto& d : *rezultat) EXPECT_FALSE(d.eroare) << *d.eroare;
    // Two log-ins, one per operation, yet a single C_Initialize and C_Finalize: the module stayed
    // loaded through both.
    EXPECT_EQ(stub.apeluri("C_Login"), 2);
    EXPECT_EQ(stub.apeluri("C_Initialize"), 1);
    EXPECT_EQ(stub.apeluri("C_Finalize"), 1);
    // The second document was signed after the other operation had ended.
    verifica_cu_pdfsig(token.dosar(), (*rezultat)[1].pdf, "dupa_a_doua_operatie");
  }
}

// Both ends of the validity period count as valid. One second outside either end is refused, each
// end with its own text.
TEST(Valabilitate, Margini) {
  using namespace std::chrono;
  token::InfoCertificat c;
  c.inceput = sys_days(year(2026) / 1 / 1);
  c.sfarsit = sys_days(year(2027) / 1 / 1);
  struct Caz {
    system_clock::time_point acum;
    std::optional<std::string> eroare;
  };
  const std::vector<Caz> cazuri{
      {c.inceput - seconds(1), "certificatul ales nu este încă valabil"},
      {c.inceput, std::nullopt},
      {c.sfarsit, std::nullopt},
      {c.sfarsit + seconds(1), "certificatul ales a expirat"},
  };
  for (const auto& caz : cazuri) EXPECT_EQ(eroare_valabilitate(c, caz.acum), caz.eroare);
}

TEST_F(Lot, VerificareaCertificatului) {
  struct Caz {
    std::string certificat, pin;
    bool ascunse;  // the token shows its certificates only once logged in
    std::string eroare;
    long autentificari;
  };
  // With certificates visible, the certificate is read without logging in, so a wrong PIN passes
  // here and only the batch rejects it. A missing id (77) costs one log-in, which then reports the
  // missing certificate or the wrong PIN. With certificates hidden, the check always logs in.
  const std::vector<Caz> cazuri{
      {"01", kPin, false, "", 0},
      {"01", "000000", false, "", 0},  // read without log-in; the batch checks the PIN
      {"04", kPin, false, "certificatul ales a expirat", 0},
      {"06", kPin, false, "certificatul ales nu este încă valabil", 0},
      {"77", kPin, false, "certificatul ales nu mai e pe token", 1},
      {"77", "000000", false, "PIN-ul tokenului e greșit", 1},
      {"01", kPin, true, "", 1},
      {"04", kPin, true, "certificatul ales a expirat", 1},
      {"01", "000000", true, "PIN-ul tokenului e greșit", 1},
  };
  for (const auto& c : cazuri) {
    SCOPED_TRACE(c.certificat + " " + c.pin + (c.ascunse ? " ascunse" : ""));
    setari.certificate_ascunse = c.ascunse;
    stub.configureaza(setari);
    auto verificat = verifica_certificatul({kModulProba, token.slot(), c.certificat}, c.pin,
                                           std::chrono::system_clock::now());
    EXPECT_EQ(verificat ? std::string() : verificat.error(), c.eroare);
    EXPECT_EQ(stub.apeluri("C_Login"), c.autentificari);
    // Every check finalises the module as often as it initialised it.
    EXPECT_EQ(stub.apeluri("C_Initialize"), stub.apeluri("C_Finalize"));
  }
  setari.certificate_ascunse = 0;
  stub.configureaza(setari);
  // A slot id that no token uses is reported as the token not being inserted.
  auto absent = verifica_certificatul({kModulProba, 0xFFFFFFFFFFFFull, "01"}, kPin,
                                      std::chrono::system_clock::now());
  ASSERT_FALSE(absent);
  EXPECT_EQ(absent.error(), "tokenul nu e introdus în calculator");
}

}  // namespace
}  // namespace ziri::semnare
