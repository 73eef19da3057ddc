// A TLS round trip against a test CA, and the same server refused when only
// the built-in roots are trusted.
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "dosar_temp.h"
#include "server_test.h"

namespace ziri::teste {
namespace {

namespace fs = std::filesystem;

class Https : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("no_proxy", "127.0.0.1,localhost", 1);
    std::ofstream(dosar_.cale() / "ext.cnf") << "subjectAltName=IP:127.0.0.1\nextendedKeyUsage=serverAuth\n";
    std::string d = dosar_.cale().string();
    std::string comenzi =
        "cd '" + d + "' && "
        "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout ca.key "
        "-out ca.pem -days 2 -subj '/CN=Ziri Test CA' "
        "-addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign && "
        "openssl req -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout server.key "
        "-out server.csr -subj '/CN=127.0.0.1' && "
        "openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 2 "
        "-extfile ext.cnf -out server.pem";
    ASSERT_EQ(std::system(("(" + comenzi + ") >/dev/null 2>&1").c_str()), 0);
    sd::OptiuniServer o;
    o.certificat = d + "/server.pem";
    o.cheie = d + "/server.key";
    server_ = std::make_unique<sd::ServerDezvoltare>(o);
    ASSERT_TRUE(server_->porneste());
  }
  void TearDown() override { server_.reset(); }

  DosarTemp dosar_;
  std::unique_ptr<sd::ServerDezvoltare> server_;
};

TEST_F(Https, radacinaDeTestEsteAcceptataCeleIncorporateNu) {
  std::ifstream f(dosar_.cale() / "ca.pem");
  api::OptiuniClient cu_ca;
  cu_ca.radacini_pem = std::string(std::istreambuf_iterator<char>(f), {});
  ASSERT_TRUE(server_->adresa().starts_with("https://127.0.0.1:"));

  auto de_test = api::ClientApi::nou(server_->adresa(), cu_ca);
  auto r = de_test->autentifica_la_server(sd::kEmail, sd::kParola);
  ASSERT_TRUE(r) << r.error().fmt();
  EXPECT_TRUE(std::holds_alternative<api::Autentificat>(r->valoare));

  auto incorporat = api::ClientApi::nou(server_->adresa());
  EXPECT_EQ(afiseaza(incorporat->autentifica_la_server(sd::kEmail, sd::kParola)),
            "eroare: nu se poate ajunge la serverul ZULVO: error sending request for url (" +
                server_->adresa() + "/v1/auth/ziri/login)");
  EXPECT_EQ(server_->cereri().size(), 1u);  // the refused one never got through
}

}  // namespace
}  // namespace ziri::teste
