// Replies decided by their status come back without waiting for the body,
// and the deadline covers the head and the body.

#include <chrono>

#include "server_test.h"

namespace ziri::teste {
namespace {

using namespace std::chrono_literals;
using Ceas = std::chrono::steady_clock;
using Final = sd::RaspunsProgramat::Final;

// A listening socket that never answers: connections complete in the
// backlog and the request waits for a head that never comes.
using PortMut = PortAscultat;

TEST(Termen, alProgramuluiEsteDe90DeSecunde) { EXPECT_EQ(api::OptiuniClient{}.termen, 90s); }

TEST_F(CuServer, raspunsurileHotarateDeStatusNuAsteaptaCorpul) {
  std::string t = token();
  const std::string corp(1000, 'x');
  server.programeaza("POST", "/graphql", raspuns(401, corp, "application/json", Final::blocat, 10));
  server.programeaza("POST", "/v1/auth/ziri/login",
                     raspuns(429, corp, "application/json", Final::blocat, 10));
  server.programeaza("GET", "/v1/semnaturi/document/d",
                     raspuns(404, corp, "text/html", Final::blocat, 10));
  server.programeaza("POST", "/v1/semnaturi/document/d",
                     raspuns(401, corp, "text/plain", Final::blocat, 10));
  server.programeaza("POST", "/v1/scanuri/document/d",
                     raspuns(204, corp, "text/plain", Final::blocat, 10));
  struct Caz {
    std::function<std::string()> cerere;
    std::string asteptat;
  };
  // A reply that waited for its body (which never comes) would end only at the
  // deadline, seconds past the bound; a prompt one takes milliseconds, plus at
  // most one period of the transfer loop's wait (1 s).
  api::OptiuniClient optiuni;
  optiuni.termen = 10s;
  auto c = client("", optiuni);
  std::vector<Caz> cazuri{
      {[&] { return afiseaza(api::teste::documente_de_semnat(c, t)); },
       "eroare: sesiune expirată; autentificați-vă din nou"},
      {[&] { return afiseaza(api::teste::autentifica_la_server(c, "a", "b")); },
       "eroare: Prea multe încercări de autentificare. Așteptați 15 minute și încercați din nou."},
      {[&] { return afiseaza(api::teste::descarca_document(c, t, "d")); },
       "eroare: descărcare eșuată (404 Not Found)"},
      {[&] { return afiseaza(api::teste::incarca_semnat(c, t, "d", "f", octeti("x"))); },
       "eroare: sesiune expirată; autentificați-vă din nou"},
      {[&] { return afiseaza(api::teste::trimite_scan(c, t, "d", "f", octeti("x"))); }, "ok"},
  };
  for (const auto& caz : cazuri) {
    auto start = Ceas::now();
    EXPECT_EQ(caz.cerere(), caz.asteptat);
    EXPECT_LT(Ceas::now() - start, 5s) << caz.asteptat;
  }
}

TEST_F(CuServer, termenulDepasitInainteSiDupaCapulRaspunsului) {
  api::OptiuniClient scurt;
  scurt.termen = 300ms;
  PortMut mut;
  auto start = Ceas::now();
  EXPECT_EQ(afiseaza(api::teste::autentifica_la_server(client(mut.adresa(), scurt), "a", "b")),
            "eroare: nu se poate ajunge la serverul ZULVO: error sending request for url (" +
                mut.adresa() + "/v1/auth/ziri/login)");
  EXPECT_LT(Ceas::now() - start, 5s);

  std::string t = token();
  const std::string corp(100, ' ');
  server.programeaza("POST", "/v1/auth/ziri/login",
                     raspuns(200, corp, "application/json", Final::blocat, 5));
  server.programeaza("POST", "/graphql", raspuns(200, corp, "application/json", Final::blocat, 5));
  server.programeaza("GET", "/v1/semnaturi/document/d",
                     raspuns(200, corp, "application/pdf", Final::blocat, 5));
  auto c = client("", scurt);
  start = Ceas::now();
  EXPECT_EQ(afiseaza(api::teste::autentifica_la_server(c, "a", "b")),
            "eroare: răspuns neașteptat de la server");
  EXPECT_EQ(afiseaza(api::teste::documente_de_semnat(c, t)),
            "eroare: răspuns neașteptat de la server");
  EXPECT_EQ(afiseaza(api::teste::descarca_document(c, t, "d")),
            "eroare: nu se poate ajunge la serverul ZULVO: error decoding response body for url (" +
                server.adresa() + "/v1/semnaturi/document/d)");
  EXPECT_LT(Ceas::now() - start, 5s);
}

TEST(Conexiune, unServerOpritDaEroareDeTrimitere) {
  setenv("no_proxy", "127.0.0.1,localhost", 1);
  std::string adresa;
  {
    sd::ServerDezvoltare s;
    ASSERT_TRUE(s.porneste());
    adresa = s.adresa();
  }
  auto c = api::ClientApi::nou(adresa);
  EXPECT_EQ(afiseaza(api::teste::descarca_document(*c, "t", "x")),
            "eroare: nu se poate ajunge la serverul ZULVO: error sending request for url (" +
                adresa + "/v1/semnaturi/document/x)");
}

}  // namespace
}  // namespace ziri::teste
