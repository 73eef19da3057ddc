// Discovery, certificates, sessions and the shared module, on SoftHSM and the stub.
#include <dlfcn.h>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <p11-kit/pkcs11.h>

#include <algorithm>
#include <filesystem>

#include "mediu.h"

namespace ziri::token {
namespace {

using namespace proba;

const std::string kText = "eroare la token: ";

// Drives discovery with a hand-made table and folder list. The stub is set to fail C_GetSlotList,
// so the row that reaches it must carry that error instead of tokens. Rows whose files are
// missing, are not PKCS#11 or are already listed drop out entirely.
TEST(Descoperire, TabelInjectat) {
  TokenProba token;
  Stub stub;
  ProbaSetari setari;
  setari.lista_sloturi_esueaza = 1;
  stub.configureaza(setari);

  // A link to the stub, found only by widening into a folder.
  auto dosar = dosar_temporar("ziri-drivere-");
  // Both links live in the temporary folder, the last entry of the folder list. libstub.so can be
  // reached only there, and legat.so points back at the SoftHSM file.
  std::filesystem::create_symlink(kModulProba, dosar / "libstub.so");
  std::filesystem::create_symlink(kSoftHsm, dosar / "legat.so");
  // Each row pairs a vendor name with candidate files tried in order. The second member lists
  // folders in which bare names are also looked for.
  const TabelDrivere tabel{
      {
          {"SoftHSM", {kSoftHsm, "/nu/exista/libpkcs11.so"}},
          {"Fara PKCS#11", {"libz.so.1"}},
          {"Largit", {"libstub.so"}},
          // Files already listed, by a bare name, a full path, a link or
          // another row, are not listed again.
          {"Dublat", {"libsofthsm2.so", kSoftHsm, (dosar / "legat.so").string()}},
          {"Sloturi stricate", {kModulProba}},
          {"OpenSC", {"opensc-pkcs11.so", "/usr/lib/x86_64-linux-gnu/opensc-pkcs11.so"}},
      },
      {"/nu/exista", "/usr/lib/softhsm", dosar.string()},
  };
  // Discovery runs before the folder is removed. The results keep paths as strings, so the widened
  // row's expected path can still be built from dosar below.
  auto drivere = descopera_driverele(tabel);
  std::filesystem::remove_all(dosar);

  struct Caz {
    std::string furnizor, cale;
    bool cu_token;
    bool cu_eroare;
  };
  // Expected results follow row order. The "Sloturi stricate" row names the same stub file that
  // libstub.so links to, so it is dropped as a duplicate and the broken-slot error shows on the
  // "Largit" row.
  std::vector<Caz> asteptate{
      {"SoftHSM", kSoftHsm, true, false},
      {"Largit", (dosar / "libstub.so").string(), false, true},
  };
  // When OpenSC is installed it is reported under its bare name, the first candidate of its row,
  // rather than the full path after it, which names the same file.
  if (std::filesystem::exists("/usr/lib/x86_64-linux-gnu/opensc-pkcs11.so"))
    asteptate.push_back({"OpenSC", "opensc-pkcs11.so", false, false});
  ASSERT_EQ(drivere.size(), asteptate.size()) << Json(drivere).dump();
  for (std::size_t i = 0; i < asteptate.size(); ++i) {
    SCOPED_TRACE(asteptate[i].cale);
    EXPECT_EQ(drivere[i].furnizor, asteptate[i].furnizor);
    EXPECT_EQ(drivere[i].cale, asteptate[i].cale);
    EXPECT_EQ(drivere[i].eroare.has_value(), asteptate[i].cu_eroare);
    if (asteptate[i].cu_token) {
      // SoftHSM also lists its free slot, whose token is not initialised.
      ASSERT_GE(drivere[i].tokenuri.size(), 1u);
      EXPECT_EQ(drivere[i].tokenuri[0].eticheta, "Ziri Test");  // padded by the token
      EXPECT_EQ(drivere[i].tokenuri[0].slot, token.slot());
      EXPECT_EQ(drivere[i].tokenuri[0].fabricant, "SoftHSM project");
      EXPECT_FALSE(drivere[i].tokenuri[0].serie.empty());
      // Label and serial come from fixed-width, space-padded token fields, and this checks that
      // the padding was trimmed.
      EXPECT_NE(drivere[i].tokenuri[0].serie.back(), ' ');
    } else {
      EXPECT_TRUE(drivere[i].tokenuri.empty());
    }
  }
  // Index 1 is the "Largit" row. The error names the call, the return code's name and its value in
  // hex.
  EXPECT_EQ(drivere[1].eroare.value_or(""), "C_GetSlotList: CKR_DEVICE_ERROR (0x00000030)");

  // The copy is cut to the first token so the JSON does not depend on how many free slots SoftHSM
  // reports. An absent error serialises as null.
  auto driver = drivere[0];
  driver.tokenuri.resize(1);
  EXPECT_EQ(
      Json(driver).dump(),
      fmt::format(
          R"({{"furnizor":"SoftHSM","cale":"{}","tokenuri":[{{"slot":{},)"
          R"("eticheta":"Ziri Test","fabricant":"SoftHSM project","serie":"{}"}}],"eroare":null}})",
          kSoftHsm, token.slot(), driver.tokenuri[0].serie));
}

// The stub forwards to SoftHSM but reports each raw label below. info_token must trim white space,
// ASCII and Unicode, at both ends, and replace each invalid or cut-short UTF-8 sequence with
// U+FFFD.
TEST(Descoperire, EtichetaCuratata) {
  TokenProba token;
  Stub stub;
  struct Caz {
    const char* eticheta;
    std::string curata;
  };
  const std::vector<Caz> cazuri{
      {"  Ziri\t", "Ziri"},
      {"\xC8\x98"
       "coala\xFF",
       "Școala\uFFFD"},
      {"Tok\xC8", "Tok\uFFFD"},  // a letter cut short
      {"\xC2\xA0"
       "Ana\xE3\x80\x80",
       "Ana"},  // Unicode white space at the ends
  };
  for (const auto& c : cazuri) {
    ProbaSetari setari;
    setari.modul_real = kSoftHsm.c_str();
    setari.eticheta = c.eticheta;
    stub.configureaza(setari);
    // The driver is loaded anew on each pass, after the stub has been given the next label.
    auto modul = incarca_driverul(kModulProba);
    ASSERT_TRUE(modul);
    auto info = info_token(*modul, token.slot());
    ASSERT_TRUE(info);
    EXPECT_EQ(info->eticheta, c.curata) << c.eticheta;
  }
}

// With the built-in table, discovery on whatever the machine has must still return only entries
// that carry a path.
TEST(Descoperire, TabelulImplicitNuEsueaza) {
  auto drivere = descopera_driverele();
  if (std::filesystem::exists("/usr/lib/x86_64-linux-gnu/opensc-pkcs11.so")) {
    // The bare name through the loader's search and the full path are one module.
    auto opensc =
        std::ranges::count(drivere, std::string("OpenSC (generic)"), &InfoDriver::furnizor);
    EXPECT_EQ(opensc, 1);
  }
  for (const auto& d : drivere) EXPECT_FALSE(d.cale.empty());
}

// Lists the signing certificates on the SoftHSM fixture token with the test PIN, then checks which
// ids appear, how often, and the decoded fields.
TEST(Certificate, ListareaPeSoftHsm) {
  TokenProba token;
  auto lista = listeaza_certificatele(kSoftHsm, token.slot(), kPin);
  ASSERT_TRUE(lista) << lista.error().text();
  // Only what can sign: a key with the certificate's id on the token, each DER once.
  struct Caz {
    std::string id;
    long listat;  // how many times
  };
  const std::vector<Caz> cazuri{
      {"01", 1},  // two objects with the same DER and id
      {"02", 0},  // authority, no key
      {"03", 0},  // root, no key
      {"04", 1},  // expired, still offered (the page marks it)
      {"05", 0},  // the holder's certificate again, without a key under this id
      {"06", 1},  // not yet valid, still offered
      {"10", 1}, {"11", 0}, {"16", 0}, {"20", 1}, {"21", 0},
  };
  for (const auto& c : cazuri)
    EXPECT_EQ(std::ranges::count(*lista, c.id, &InfoCertificat::id), c.listat) << c.id;
  // Five ids above have a count of one, so this also proves that nothing outside the table is
  // listed.
  EXPECT_EQ(lista->size(), 5u);
  auto cauta = [&](const std::string& id) {
    auto it = std::ranges::find(*lista, id, &InfoCertificat::id);
    EXPECT_NE(it, lista->end()) << id;
    return it == lista->end() ? InfoCertificat{} : *it;
  };
  auto titular = cauta("01");
  EXPECT_EQ(titular.titular, "Ștefan Țăranu-Îonescu");
  EXPECT_EQ(titular.emitent, "Ziri Intermediar Test");
  EXPECT_FALSE(titular.expirat);
  EXPECT_EQ(titular.der, token.der("titular"));
  // Dates are formatted as dd.mm.yyyy, ten characters, as the expired case shows.
  EXPECT_EQ(titular.valabil_pana_la.size(), 10u);

  auto expirat = cauta("04");
  EXPECT_TRUE(expirat.expirat);
  EXPECT_EQ(expirat.valabil_de_la, "01.01.2020");
  EXPECT_EQ(expirat.valabil_pana_la, "01.01.2021");
  // Besides the text, the bounds are kept as time points, here at midnight UTC of those dates.
  EXPECT_EQ(expirat.inceput, std::chrono::sys_days(std::chrono::year(2020) / 1 / 1));
  EXPECT_EQ(expirat.sfarsit, std::chrono::sys_days(std::chrono::year(2021) / 1 / 1));
  EXPECT_FALSE(expirat.inca_nevalabil);
  EXPECT_FALSE(titular.inca_nevalabil);
  EXPECT_FALSE(cauta("06").expirat);
  EXPECT_TRUE(cauta("06").inca_nevalabil);
  EXPECT_EQ(cauta("10").titular, "Titular Lanț Lung");
  EXPECT_EQ(cauta("20").emitent, "Intermediar Orfan");

  // The JSON keeps the fields in this order and leaves out inceput and sfarsit. der becomes an
  // array with one element per byte.
  auto json = Json(expirat);
  std::vector<std::string> chei;
  for (auto& [k, v] : json.items()) chei.push_back(k);
  EXPECT_EQ(chei,
            (std::vector<std::string>{"id", "titular", "emitent", "valabil_de_la",
                                      "valabil_pana_la", "expirat", "inca_nevalabil", "der"}));
  EXPECT_EQ(json["der"].size(), expirat.der.size());
  EXPECT_EQ(json["der"][0], expirat.der[0]);
}

// A certificate whose end is an hour away is valid now, in whatever zone the
// machine is: its times are UTC, never read as local time.
TEST(Certificate, SfarsitulPesteOOraNuEsteExpirat) {
  using namespace std::chrono;
  TokenProba token;
  // Floored to whole seconds because the certificate stores times to the second and the
  // comparisons below are exact.
  const auto acum = floor<seconds>(system_clock::now());
  token.adauga_certificat("07", acum - hours(1), acum + hours(1));
  auto lista = listeaza_certificatele(kSoftHsm, token.slot(), kPin);
  ASSERT_TRUE(lista) << lista.error().text();
  auto it = std::ranges::find(*lista, std::string("07"), &InfoCertificat::id);
  ASSERT_NE(it, lista->end());
  EXPECT_FALSE(it->expirat);
  EXPECT_EQ(it->inceput, acum - hours(1));
  EXPECT_EQ(it->sfarsit, acum + hours(1));
  // The expected end date is taken from the UTC calendar day. Near midnight this differs from the
  // local date in zones other than UTC, which is the case the test catches.
  const std::time_t sfarsit = system_clock::to_time_t(acum + hours(1));
  std::tm utc{};
  gmtime_r(&sfarsit, &utc);
  EXPECT_EQ(it->valabil_pana_la,
            fmt::format("{:02}.{:02}.{}", utc.tm_mday, utc.tm_mon + 1, utc.tm_year + 1900));
}

// Every failure reaches the caller as one text, and it is the same whether it arose while listing
// or while preparing to sign.
TEST(Certificate, EroriDeToken) {
  TokenProba token;
  Stub stub;
  ProbaSetari blocat;
  blocat.modul_real = kSoftHsm.c_str();
  blocat.pin_blocat = 1;

  struct Caz {
    const char* nume;
    std::string cale;
    std::uint64_t slot;
    std::string pin;
    bool stub_blocat;
    std::string text;  // a prefix for the texts that carry the client's detail
  };
  // The blocked PIN comes from the stub, which is configured only for that case. The other cases
  // use SoftHSM or a path that cannot load.
  const std::vector<Caz> cazuri{
      {"PIN greșit", kSoftHsm, token.slot(), "000000", false, "PIN-ul tokenului e greșit"},
      {"PIN blocat", kModulProba, token.slot(), kPin, true,
       "PIN-ul tokenului e blocat; deblocați-l cu aplicația furnizorului"},
      {"slot fără token", kSoftHsm, 0xFFFFFFFFFFFFull, kPin, false,
       "tokenul nu e introdus în calculator"},
      {"driver lipsă", "/nu/exista/libpkcs11.so", 0, kPin, false,
       "driverul tokenului nu a putut fi încărcat (/nu/exista/libpkcs11.so: "},
      {"nu e PKCS#11", "libz.so.1", 0, kPin, false, "driverul tokenului nu a putut fi încărcat ("},
      {"cale goală", "", 0, kPin, false,
       "driverul tokenului nu a putut fi încărcat (numele bibliotecii e gol)"},
  };
  for (const auto& c : cazuri) {
    SCOPED_TRACE(c.nume);
    if (c.stub_blocat) stub.configureaza(blocat);
    auto lista = listeaza_certificatele(c.cale, c.slot, c.pin);
    ASSERT_FALSE(lista);
    // A prefix match is used because the loader's message after the path varies by system.
    EXPECT_TRUE(lista.error().text().starts_with(c.text)) << lista.error().text();
    auto semnare = pregateste_semnarea(c.cale, c.slot, c.pin, "01");
    ASSERT_FALSE(semnare);
    // Both entry points must fail at the same step with the same text.
    EXPECT_EQ(semnare.error().text(), lista.error().text());
  }
}

// Feeds the listing through the stub to see how it copes with attributes that are missing or
// empty, and with a token pulled out.
TEST(Certificate, CeEStubulArata) {
  TokenProba token;
  Stub stub;
  ProbaSetari setari;
  setari.modul_real = kSoftHsm.c_str();

  // Read without CKA_ID, no certificate has a key under its (empty) id.
  setari.fara_id = 1;
  stub.configureaza(setari);
  auto lista = listeaza_certificatele(kModulProba, token.slot(), kPin);
  ASSERT_FALSE(lista);
  EXPECT_EQ(lista.error().text(), "pe token nu s-a găsit niciun certificat de semnătură");
  auto semnare = pregateste_semnarea(kModulProba, token.slot(), kPin, "");
  ASSERT_FALSE(semnare);
  EXPECT_EQ(semnare.error().text(), "certificatul ales nu mai e pe token");
  EXPECT_EQ(stub.ultimul_id_cheie(), 0);  // searched for a key with an empty CKA_ID

  // valori_goale sets how many attribute values the stub returns empty. With one, at most one
  // certificate may go missing from the listing.
  setari.fara_id = 0;
  setari.valori_goale = 1;
  stub.configureaza(setari);
  lista = listeaza_certificatele(kModulProba, token.slot(), kPin);
  ASSERT_TRUE(lista);
  auto complet = listeaza_certificatele(kSoftHsm, token.slot(), kPin);
  ASSERT_TRUE(complet);
  // The object read empty is left out (or stood for by its copy of the same DER); the rest stay.
  EXPECT_GE(lista->size() + 1, complet->size());
  for (const auto& c : *lista)
    EXPECT_NE(std::ranges::find(*complet, c.der, &InfoCertificat::der), complet->end()) << c.id;
  // With a thousand empty values nothing useful can be read, so no signing certificate is found.
  setari.valori_goale = 1000;
  stub.configureaza(setari);
  lista = listeaza_certificatele(kModulProba, token.slot(), kPin);
  ASSERT_FALSE(lista);
  EXPECT_EQ(lista.error().text(), "pe token nu s-a găsit niciun certificat de semnătură");

  setari.valori_goale = 0;
  setari.semnari_pana_la_scoatere = 0;  // pulled out before we start
  stub.configureaza(setari);
  lista = listeaza_certificatele(kModulProba, token.slot(), kPin);
  ASSERT_FALSE(lista);
  EXPECT_EQ(lista.error().text(), "tokenul nu e introdus în calculator");
}

// Each chain runs from the holder's certificate through the issuers found on the token, in order,
// as far as they go.
TEST(Semnare, LantulDeCertificate) {
  TokenProba token;
  struct Caz {
    std::string id;
    std::vector<std::string> lant;
    std::string titular;
  };
  const std::vector<Caz> cazuri{
      // "05" holds a second copy of the holder's certificate: not its own issuer.
      {"01", {"titular", "intermediar", "radacina"}, "Ștefan Țăranu-Îonescu"},
      {"10", {"lant_titular", "lant6", "lant5", "lant4", "lant3", "lant2"}, "Titular Lanț Lung"},
      {"20", {"orfan_titular", "orfan"}, "Titular Fără Rădăcină"},
  };
  for (const auto& c : cazuri) {
    SCOPED_TRACE(c.id);
    auto semnare = pregateste_semnarea(kSoftHsm, token.slot(), kPin, c.id);
    ASSERT_TRUE(semnare) << semnare.error().text();
    ASSERT_EQ(semnare->lant_certificate.size(), c.lant.size());
    for (std::size_t i = 0; i < c.lant.size(); ++i)
      EXPECT_EQ(semnare->lant_certificate[i], token.der(c.lant[i])) << c.lant[i];
    EXPECT_EQ(semnare->titular, c.titular);
    // Signs three bytes with the prepared key. 256 bytes is the signature size these test keys
    // give.
    auto semnatura = semneaza_cu_cheia(*semnare, Octeti{1, 2, 3});
    ASSERT_TRUE(semnatura) << semnatura.error().text();
    EXPECT_EQ(semnatura->size(), 256u);
  }
  // An id with no certificate fails the same way as a certificate that has been removed.
  auto lipsa = pregateste_semnarea(kSoftHsm, token.slot(), kPin, "77");
  ASSERT_FALSE(lipsa);
  EXPECT_EQ(lipsa.error().text(), "certificatul ales nu mai e pe token");
}

// Two handles to the same driver path share one loaded module. It is initialised once and
// finalised only when the last handle goes.
TEST(Modul, UnModulLaDouaOperatiiEImpartit) {
  TokenProba token;
  Stub stub;
  ProbaSetari setari;
  setari.modul_real = kSoftHsm.c_str();
  stub.configureaza(setari);
  {
    auto primul = incarca_driverul(kModulProba);
    ASSERT_TRUE(primul);
    {
      auto al_doilea = incarca_driverul(kModulProba);
      ASSERT_TRUE(al_doilea) << al_doilea.error().text();
      EXPECT_TRUE(info_token(*al_doilea, token.slot()));
    }
    // Dropping the second handle left the module initialised, so the first handle still works
    // below.
    EXPECT_EQ(stub.apeluri("C_Initialize"), 1);
    EXPECT_EQ(stub.apeluri("C_Finalize"), 0);
    EXPECT_TRUE(info_token(*primul, token.slot()));
  }
  EXPECT_EQ(stub.apeluri("C_Finalize"), 1);
}

// If C_Initialize reports that someone else already initialised the module, loading fails, and it
// must not finalise a module it did not start.
TEST(Modul, NuFinalizeazaCeNuAInitializat) {
  TokenProba token;
  Stub stub;
  ProbaSetari setari;
  setari.modul_real = kSoftHsm.c_str();
  stub.configureaza(setari);
  // Someone else in the process initialised the module before us.
  void* biblioteca = dlopen(kModulProba.c_str(), RTLD_NOW | RTLD_LOCAL);
  CK_FUNCTION_LIST* f = nullptr;
  // C_GetFunctionList fills f with the module's function table, which gives direct access without
  // going through the code under test.
  reinterpret_cast<CK_C_GetFunctionList>(dlsym(biblioteca, "C_GetFunctionList"))(&f);
  ASSERT_EQ(f->C_Initialize(nullptr), CKR_OK);

  auto modul = incarca_driverul(kModulProba);
  ASSERT_FALSE(modul);
  EXPECT_EQ(modul.error().text(),
            "driverul tokenului nu a putut fi încărcat (C_Initialize: "
            "CKR_CRYPTOKI_ALREADY_INITIALIZED (0x00000191))");
  EXPECT_EQ(stub.apeluri("C_Finalize"), 0);
  // The test undoes its own initialisation so that later tests find the module fresh.
  f->C_Finalize(nullptr);
  dlclose(biblioteca);
}

}  // namespace
}  // namespace ziri::token
