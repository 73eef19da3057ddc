// The token commands through the bridge, on a SoftHSM token, while the local
// data are locked.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "comenzi/apel.h"
#include "rulare/rulare.h"
#include "seif/seif.h"
#include "token/mediu.h"

namespace ziri::comenzi {
namespace {

namespace fs = std::filesystem;
using teste::apeleaza;
using Json = nlohmann::ordered_json;

// Each test gets its own temporary folder, a shared state built on that folder, and a runtime. The
// destructor deletes the folder, so no run sees another run's files.
struct Tokenuri : ::testing::Test {
  fs::path dosar = token::proba::dosar_temporar("ziri-comenzi-tokenuri");
  StareComuna stare{dosar};  // no PIN set, nothing unlocked
  rulare::Runtime rulare{2, 2};
  ~Tokenuri() override { fs::remove_all(dosar); }
};

// Detection has to succeed while the local data are locked. Each driver entry must have exactly
// these four keys in this order. Because ordered_json keeps insertion order, comparing the key
// list also checks the order.
TEST_F(Tokenuri, DetectareaMergeSiBlocat) {
  auto raspuns = apeleaza(stare, rulare, "detecteaza_tokenuri");
  ASSERT_TRUE(raspuns.reusit) << raspuns.text;
  auto drivere = Json::parse(raspuns.text);
  ASSERT_TRUE(drivere.is_array());
  for (const auto& d : drivere) {
    std::vector<std::string> chei;
    for (auto& [k, v] : d.items()) chei.push_back(k);
    EXPECT_EQ(chei, (std::vector<std::string>{"furnizor", "cale", "tokenuri", "eroare"}));
  }
  // This block runs only on machines where the OpenSC module is installed at this path. There the
  // list must not be empty, and its last entry must name the module by bare file name, with no
  // tokens and a null error.
  if (fs::exists("/usr/lib/x86_64-linux-gnu/opensc-pkcs11.so")) {
    ASSERT_FALSE(drivere.empty());
    // Its bare name and its full path are one module, listed once.
    EXPECT_EQ(std::ranges::count(drivere, Json("OpenSC (generic)"),
                                 [](const Json& d) { return d["furnizor"]; }),
              1);
    EXPECT_EQ(drivere.back()["cale"], "opensc-pkcs11.so");
    EXPECT_EQ(drivere.back()["tokenuri"], Json::array());
    EXPECT_TRUE(drivere.back()["eroare"].is_null());
  }
}

// A fresh SoftHSM test token sits behind the stub module, which forwards to the real SoftHSM
// library and counts the PKCS#11 calls it receives. That count lets the test see whether a command
// reached the driver at all.
TEST_F(Tokenuri, CertificateleTokenului) {
  token::proba::TokenProba token(token::proba::TokenProba::Sursa::Noua);
  token::proba::Stub stub;
  stub.configureaza({.modul_real = "/usr/lib/softhsm/libsofthsm2.so"});
  // Every case that should reach the token passes the stub's path as caleDriver, so its calls go
  // through the counting stub rather than straight to SoftHSM.
  const auto& stubul = token::proba::kModulProba;

  struct Caz {
    const char* nume;
    Json argumente;
    bool reusit;
    std::string text;  // the error text, or a prefix of a bridge rejection
  };
  const std::vector<Caz> cazuri{
      {"PIN greșit",
       {{"caleDriver", stubul}, {"slot", token.slot()}, {"pinToken", "000000"}},
       false,
       "PIN-ul tokenului e greșit"},
      {"slot fără token",
       {{"caleDriver", stubul}, {"slot", 0xFFFFFFFFFFFFull}, {"pinToken", "123456"}},
       false,
       "tokenul nu e introdus în calculator"},
      {"driver lipsă",
       {{"caleDriver", "/nu/exista.so"}, {"slot", 1}, {"pinToken", "123456"}},
       false,
       "driverul tokenului nu a putut fi încărcat ("},
      {"slot text",
       {{"caleDriver", stubul}, {"slot", "1"}, {"pinToken", "123456"}},
       false,
       "invalid args `slot` for command `certificate_token`: "},
      {"slot negativ",
       {{"caleDriver", stubul}, {"slot", -1}, {"pinToken", "123456"}},
       false,
       "invalid args `slot` for command `certificate_token`: "},
      {"bun", {{"caleDriver", stubul}, {"slot", token.slot()}, {"pinToken", "123456"}}, true, ""},
  };
  // The C_Initialize count is taken before each call. This lets rejected arguments be shown to
  // stop before the driver is loaded.
  for (const auto& c : cazuri) {
    SCOPED_TRACE(c.nume);
    long initializari = stub.apeluri("C_Initialize");
    auto raspuns = apeleaza(stare, rulare, "certificate_token", c.argumente.dump());
    ASSERT_EQ(raspuns.reusit, c.reusit) << raspuns.text;
    if (!c.reusit) {
      EXPECT_TRUE(raspuns.text.starts_with(c.text)) << raspuns.text;
      // A slot given as text or as a negative number fails in the bridge's argument parsing. So
      // C_Initialize must not have been called again for these cases.
      if (c.text.starts_with("invalid args")) {
        EXPECT_EQ(stub.apeluri("C_Initialize"), initializari);  // the token was not touched
      }
      continue;
    }
    // Only the success case gets here. Of the token's certificates, the five that have a key on
    // the token are listed.
    auto certificate = Json::parse(raspuns.text);
    ASSERT_EQ(certificate.size(), 5u);  // those with a key on the token
    // Certificates are looked up by their id field, not by position, so the order in which the
    // command lists them does not matter.
    auto titular =
        std::ranges::find(certificate, Json("01"), [](const Json& c) { return c["id"]; });
    ASSERT_NE(titular, certificate.end());
    EXPECT_EQ((*titular)["titular"], "Ștefan Țăranu-Îonescu");
    EXPECT_EQ((*titular)["emitent"], "Ziri Intermediar Test");
    EXPECT_EQ((*titular)["expirat"], false);
    EXPECT_EQ((*titular)["inca_nevalabil"], false);
    // Only the DER length is compared with the token's certificate, not its bytes.
    EXPECT_EQ((*titular)["der"].size(), token.der("titular").size());
    // The page marks a certificate whose validity starts later.
    auto viitor = std::ranges::find(certificate, Json("06"), [](const Json& c) { return c["id"]; });
    ASSERT_NE(viitor, certificate.end());
    EXPECT_EQ((*viitor)["inca_nevalabil"], true);
    EXPECT_EQ((*viitor)["expirat"], false);
  }
  // After all cases, including the failing ones, every C_Initialize must be matched by a
  // C_Finalize, so no command leaves the module initialised.
  EXPECT_EQ(stub.apeluri("C_Initialize"), stub.apeluri("C_Finalize"));
  // Still locked: the token commands did not pass the gate.
  EXPECT_FALSE(stare.sesiune_locala.blocheaza()->has_value());
}

}  // namespace
}  // namespace ziri::comenzi
