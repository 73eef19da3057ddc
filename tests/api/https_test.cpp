// TLS trust: a test CA given to the client is accepted and the built-in roots
// refuse it; the built-in table holds the package's public roots and nothing
// an administrator added locally.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>

#include "dosar_temp.h"
#include "server_test.h"

namespace ziri::api {
extern const std::string_view radacini_incorporate;
}

namespace ziri::teste {
namespace {

namespace fs = std::filesystem;

std::string citeste(const fs::path& cale) {
  std::ifstream f(cale, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

bool ruleaza(const std::string& comenzi) {
  return std::system(("(" + comenzi + ") >/dev/null 2>&1").c_str()) == 0;
}

// A CA named `nume` in `dosar` (nume.pem) and a certificate for 127.0.0.1
// issued by it (nume-server.pem, nume-server.key).
void genereaza_ca(const fs::path& dosar, const std::string& nume) {
  std::ofstream(dosar / "ext.cnf") << "subjectAltName=IP:127.0.0.1\nextendedKeyUsage=serverAuth\n";
  const std::string n = nume;
  ASSERT_TRUE(ruleaza(
      "cd '" + dosar.string() +
      "' && "
      "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout " +
      n +
      ".key "
      "-out " +
      n + ".pem -days 2 -subj '/CN=Ziri Test " + n +
      "' "
      "-addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign && "
      "openssl req -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout " +
      n +
      "-server.key "
      "-out " +
      n +
      ".csr -subj '/CN=127.0.0.1' && "
      "openssl x509 -req -in " +
      n + ".csr -CA " + n + ".pem -CAkey " + n +
      ".key -CAcreateserial "
      "-days 2 -extfile ext.cnf -out " +
      n + "-server.pem"))
      << "openssl is needed";
}

std::unique_ptr<sd::ServerDezvoltare> server_https(const fs::path& dosar, const std::string& ca) {
  sd::OptiuniServer o;
  o.certificat = (dosar / (ca + "-server.pem")).string();
  o.cheie = (dosar / (ca + "-server.key")).string();
  auto s = std::make_unique<sd::ServerDezvoltare>(o);
  if (!s->porneste()) return nullptr;
  return s;
}

// The certificates of a PEM text, each as its base64 body without line breaks.
std::set<std::string> certificate(std::string_view pem) {
  static const std::regex bloc("-----BEGIN CERTIFICATE-----([^-]*)-----END CERTIFICATE-----");
  std::set<std::string> gasite;
  std::string text(pem);
  for (std::sregex_iterator it(text.begin(), text.end(), bloc), sf; it != sf; ++it) {
    std::string corp;
    for (char c : (*it)[1].str())
      if (!std::isspace(static_cast<unsigned char>(c))) corp += c;
    gasite.insert(corp);
  }
  return gasite;
}

std::set<std::string> certificate_din_dosar(const fs::path& dosar) {
  std::set<std::string> toate;
  for (const auto& f : fs::directory_iterator(dosar))
    if (f.path().extension() == ".crt") toate.merge(certificate(citeste(f.path())));
  return toate;
}

// Builds the roots table as the build does, from `dosar`; the table's text,
// or nothing when the generator refused.
std::optional<std::string> genereaza_tabelul(const fs::path& dosar, const fs::path& iesire) {
  if (!ruleaza("'" ZIRI_CMAKE "' -DZIRI_DOSAR_RADACINI='" + dosar.string() +
               "' -DZIRI_SABLON_RADACINI='" ZIRI_SURSE_API
               "/radacini.cpp.in' -DZIRI_IESIRE_RADACINI='" +
               iesire.string() + "' -P '" ZIRI_SURSE_API "/radacini.cmake'"))
    return std::nullopt;
  std::string cpp = citeste(iesire);
  auto inceput = cpp.find("R\"ziri_radacini(");
  auto sfarsit = cpp.find(")ziri_radacini\"");
  if (inceput == std::string::npos || sfarsit == std::string::npos) return std::string();
  inceput += 16;
  return cpp.substr(inceput, sfarsit - inceput);
}

class Https : public ::testing::Test {
 protected:
  void SetUp() override { setenv("no_proxy", "127.0.0.1,localhost", 1); }
  DosarTemp dosar_;
};

TEST_F(Https, radacinaDeTestEsteAcceptataCeleIncorporateNu) {
  ASSERT_NO_FATAL_FAILURE(genereaza_ca(dosar_.cale(), "ca"));
  auto server = server_https(dosar_.cale(), "ca");
  ASSERT_TRUE(server);
  api::OptiuniClient cu_ca;
  cu_ca.radacini_pem = citeste(dosar_.cale() / "ca.pem");
  ASSERT_TRUE(server->adresa().starts_with("https://127.0.0.1:"));

  auto de_test = api::ClientApi::nou(server->adresa(), cu_ca);
  auto r = api::teste::autentifica_la_server(*de_test, sd::kEmail, sd::kParola);
  ASSERT_TRUE(r) << r.error().text();
  EXPECT_TRUE(std::holds_alternative<api::Autentificat>(r->valoare));

  auto incorporat = api::ClientApi::nou(server->adresa());
  EXPECT_EQ(afiseaza(api::teste::autentifica_la_server(*incorporat, sd::kEmail, sd::kParola)),
            "eroare: nu se poate ajunge la serverul ZULVO: error sending request for url (" +
                server->adresa() + "/v1/auth/ziri/login)");
  EXPECT_EQ(server->cereri().size(), 1u);  // the refused one never got through
}

TEST(Radacini, tabelulIncorporatEsteListaPublicaAPachetului) {
  const auto incorporate = certificate(api::radacini_incorporate);
  const auto publice = certificate_din_dosar(ZIRI_DOSAR_RADACINI);
  ASSERT_FALSE(publice.empty());
  EXPECT_EQ(incorporate, publice);
  // What this machine's merged bundle holds beyond the public list (its local
  // additions, when there are any) is not built in.
  for (const auto& c : certificate(citeste("/etc/ssl/certs/ca-certificates.crt")))
    if (!publice.contains(c)) {
      EXPECT_FALSE(incorporate.contains(c)) << c.substr(0, 40);
    }
}

// A store as update-ca-certificates leaves it: the package's folder of public
// roots, a local addition, and the merged bundle holding both. The table
// built from the public folder trusts a server of the public CA only.
TEST_F(Https, oAutoritateAdaugataLocalNuIntraInTabel) {
  const fs::path d = dosar_.cale();
  ASSERT_NO_FATAL_FAILURE(genereaza_ca(d, "publica"));
  ASSERT_NO_FATAL_FAILURE(genereaza_ca(d, "locala"));
  fs::create_directories(d / "share/mozilla");
  fs::create_directories(d / "local");
  fs::create_directories(d / "gol");
  fs::copy_file(d / "publica.pem", d / "share/mozilla/Ziri_Publica.crt");
  fs::copy_file(d / "locala.pem", d / "local/proxy-firma.crt");
  std::ofstream(d / "ca-certificates.crt")
      << citeste(d / "publica.pem") << citeste(d / "locala.pem");

  auto tabel = genereaza_tabelul(d / "share/mozilla", d / "radacini.cpp");
  ASSERT_TRUE(tabel);
  EXPECT_EQ(certificate(*tabel), certificate(citeste(d / "publica.pem")));
  EXPECT_FALSE(genereaza_tabelul(d / "gol", d / "gol.cpp"))
      << "an empty root folder must fail the build";
  EXPECT_FALSE(genereaza_tabelul(d / "lipsa", d / "lipsa.cpp"))
      << "a missing root folder must fail the build";

  struct Caz {
    std::string ca;
    bool acceptat;
  };
  for (const Caz& c : std::vector<Caz>{{"publica", true}, {"locala", false}}) {
    SCOPED_TRACE(c.ca);
    auto server = server_https(d, c.ca);
    ASSERT_TRUE(server);
    api::OptiuniClient o;
    o.radacini_pem = *tabel;
    auto r = api::teste::autentifica_la_server(*api::ClientApi::nou(server->adresa(), o),
                                               sd::kEmail, sd::kParola);
    if (c.acceptat) {
      EXPECT_TRUE(r) << r.error().text();
    } else {
      EXPECT_EQ(afiseaza(r),
                "eroare: nu se poate ajunge la serverul ZULVO: error sending request for url (" +
                    server->adresa() + "/v1/auth/ziri/login)");
    }
  }
}

// From https nothing goes on over plain http, whatever the redirect and
// whether or not the request carries a secret.
TEST_F(Https, unRedirectDeLaHttpsLaHttpNuEUrmat) {
  ASSERT_NO_FATAL_FAILURE(genereaza_ca(dosar_.cale(), "ca"));
  auto server = server_https(dosar_.cale(), "ca");
  ASSERT_TRUE(server);
  sd::ServerDezvoltare simplu;
  ASSERT_TRUE(simplu.porneste());
  api::OptiuniClient cu_ca;
  cu_ca.radacini_pem = citeste(dosar_.cale() / "ca.pem");

  struct Caz {
    int status;
    bool autentificare;  // the log-in, else the document list
  };
  for (const Caz& c : std::vector<Caz>{{307, true},
                                       {308, true},
                                       {301, true},
                                       {303, true},
                                       {302, false},
                                       {307, false},
                                       {308, false}}) {
    SCOPED_TRACE(c.status);
    const std::string cale = c.autentificare ? "/v1/auth/ziri/login" : "/graphql";
    sd::RaspunsProgramat r = raspuns(c.status, "");
    r.antete = {{"Location", simplu.adresa() + cale}};
    server->programeaza("POST", "/spre-http" + cale, r);
    simplu.uita_cererile();
    auto client = api::ClientApi::nou(server->adresa() + "/spre-http", cu_ca);
    std::string text =
        c.autentificare
            ? afiseaza(api::teste::autentifica_la_server(*client, sd::kEmail, sd::kParola))
            : afiseaza(api::teste::documente_de_semnat(*client, "t"));
    EXPECT_EQ(text,
              "eroare: nu se poate ajunge la serverul ZULVO: error following redirect for url (" +
                  server->adresa() + "/spre-http" + cale + ")");
    EXPECT_TRUE(simplu.cereri().empty());
  }
}

}  // namespace
}  // namespace ziri::teste
