// The requests of the server API against the development server: what each
// reply becomes, and the exact bytes that leave the program.
#include <poll.h>

#include <atomic>
#include <cstring>
#include <set>
#include <thread>

#include "server_test.h"

namespace ziri::teste {
namespace {

using api::ClientApi;
using Final = sd::RaspunsProgramat::Final;

// Template for the text shown when the server answers with a web page. The single "{}" is where
// pagina_web puts the base address.
const std::string kPaginaWeb =
    "La {} nu răspunde API-ul ZULVO (am primit o pagină web, nu date). Verificați adresa "
    "serverului: pentru producție este https://api.zulvo.ro, iar pe calculatorul de dezvoltare "
    "http://localhost:3300 — nu adresa la care se deschide aplicația web.";

// Builds the exact text afiseaza gives for that error: the base address in place of "{}", with the
// "eroare: " prefix that every error text has in these tests. The template holds one "{}", so find
// always returns a position.
std::string pagina_web(const std::string& baza) {
  std::string t = kPaginaWeb;
  t.replace(t.find("{}"), 2, baza);
  return "eroare: " + t;
}

TEST(Adresa, bazaSiCaleaCereriiSeFormeazaDinAdresaServerului) {
  struct Caz {
    std::string server, baza, adresa;
  };
  std::vector<Caz> cazuri{
      {"http://h:1///", "http://h:1", "http://h:1/v1/x"},
      {"http://h/api/", "http://h/api", "http://h/api/v1/x"},
      {"", "", "/v1/x"},
      {"///", "", "/v1/x"},
      {"http://h/ a\\ /", "http://h/ a\\ ", "http://h/ a\\ /v1/x"},
  };
  for (const auto& c : cazuri) {
    auto client = ClientApi::nou(c.server);
    ASSERT_TRUE(client) << c.server;
    EXPECT_EQ(client->baza, c.baza) << c.server;
    EXPECT_EQ(client->adresa("v1/x"), c.adresa);
    EXPECT_EQ(client->adresa("//v1/x"), c.adresa);
  }
}

// ClientApi::nou accepts every one of these addresses. The request then fails while it is being
// built, so nothing is sent. Where a scheme is present, the error names the full URL that would
// have been used.
TEST(Adresa, oAdresaCareNuEHttpNuPleacaNiciodata) {
  struct Caz {
    std::string server, text;
  };
  const std::string p = "eroare: nu se poate ajunge la serverul ZULVO: ";
  std::vector<Caz> cazuri{
      {"", p + "builder error"},
      {"127.0.0.1:3300", p + "builder error"},
      {"server.local/api", p + "builder error"},
      {"ftp://127.0.0.1/", p + "builder error for url (ftp://127.0.0.1/v1/auth/ziri/login)"},
      {"file:///etc", p + "builder error for url (file:///etc/v1/auth/ziri/login)"},
  };
  for (const auto& c : cazuri) {
    auto client = ClientApi::nou(c.server);
    ASSERT_TRUE(client);
    EXPECT_EQ(afiseaza(api::teste::autentifica_la_server(*client, "a", "b")), c.text) << c.server;
  }
}

// uita_cererile clears the server's record each round, so cereri() holds only this log-in. "///"
// collapses to the root, while a folder in the address stays in front of the API path.
TEST_F(CuServer, bazaCuBareSiCuDosarAjungeLaCaleaCorecta) {
  for (auto [sufix, tinta] : {std::pair{"///", "/v1/auth/ziri/login"},
                              std::pair{"/dosar/", "/dosar/v1/auth/ziri/login"}}) {
    server.uita_cererile();
    (void)api::teste::autentifica_la_server(client(server.adresa() + sufix), "a", "b");
    ASSERT_EQ(server.cereri().size(), 1u);
    EXPECT_EQ(server.cereri()[0].tinta, tinta);
  }
}

// Each case programs one log-in reply and compares afiseaza's text. A 429 ignores the server's
// message. A message array keeps its strings joined by "; " and skips other values. A message that
// is neither a string nor an array falls back to the generic failure. Anything that is not one
// whole JSON value, including trailing bytes after it, is an unexpected reply.
TEST_F(CuServer, raspunsulAutentificarii) {
  struct Caz {
    int status;
    std::string corp;
    std::string asteptat;
    Final final_ = Final::intreg;
  };
  const std::string baza = server.adresa();
  // Rules shown by the 2xx rows: requires2FA counts only as the boolean true. A method that is not
  // a string becomes "email". A message that is not a string gets the default prompt. An
  // accessToken of null is unexpected, while a sessionToken without one falls back to token. With
  // "id" empty, "_id" gives the account id. A non-string name leaves the name to numeprenume.
  // Invalid UTF-8 becomes U+FFFD.
  std::vector<Caz> cazuri{
      {429, R"({"message":"altceva"})",
       "eroare: Prea multe încercări de autentificare. Așteptați 15 minute și încercați din nou."},
      {401, R"({"message":"Parolă greșită"})", "eroare: Parolă greșită"},
      {500, "\r\n  <html>eroare</html>", pagina_web(baza)},
      {400, R"({"message":["unu","doi"]})", "eroare: unu; doi"},
      {400, R"({"message":[]})", "eroare: "},
      {400, R"({"message":[1,"doi",null]})", "eroare: doi"},
      {400, "{}", "eroare: Autentificare eșuată"},
      {403, R"({"message":{"a":1}})", "eroare: Autentificare eșuată"},
      {403, R"([1])", "eroare: Autentificare eșuată"},
      {400, "nu e json", "eroare: răspuns neașteptat de la server"},
      {200, "", "eroare: răspuns neașteptat de la server"},
      {200, "null", "eroare: răspuns neașteptat de la server"},
      {200, "[]", "eroare: răspuns neașteptat de la server"},
      {200, R"({"token":"t"} x)", "eroare: răspuns neașteptat de la server"},
      {200, R"({"requires2FA":"true","token":"t"})",
       R"({"fel":"Autentificat","token":"t","cont":{"id":"","nume":"","email":"","rol":"","institutie":""}})"},
      {200, R"({"requires2FA":true,"method":5})",
       R"({"fel":"Necesita2FA","metoda":"email","mesaj":"Introduceți codul de verificare în doi pași."})"},
      {200, R"({"requires2FA":true,"method":"","message":["a"]})",
       R"({"fel":"Necesita2FA","metoda":"","mesaj":"Introduceți codul de verificare în doi pași."})"},
      {200, R"({"requires2FA":true,"message":"","token":"t"})",
       R"({"fel":"Necesita2FA","metoda":"email","mesaj":""})"},
      {200, R"({"sessionToken":{"accessToken":null},"token":"t"})",
       "eroare: răspuns neașteptat de la server"},
      {200, R"({"sessionToken":{},"token":"t"})",
       R"({"fel":"Autentificat","token":"t","cont":{"id":"","nume":"","email":"","rol":"","institutie":""}})"},
      {200, R"({"token":5})", "eroare: răspuns neașteptat de la server"},
      {201,
       R"({"sessionToken":{"accessToken":""},"id":"","_id":"x1","name":5,"numeprenume":"Ana Știr","email":"","role":"r","zulvo":"Ș"})",
       R"({"fel":"Autentificat","token":"","cont":{"id":"x1","nume":"Ana Știr","email":"","rol":"r","institutie":"Ș"}})"},
      {200, "{\"token\":\"\xff\"}",
       R"({"fel":"Autentificat","token":"�","cont":{"id":"","nume":"","email":"","rol":"","institutie":""}})"},
      {200, R"({"token":"t"})", "eroare: răspuns neașteptat de la server", Final::taiat},
  };
  for (const auto& c : cazuri) {
    // The last argument is the number of body bytes sent before final_ takes effect. With
    // Final::taiat the reply stops after half its body, which must read as unexpected.
    server.programeaza("POST", "/v1/auth/ziri/login",
                       raspuns(c.status, c.corp, "application/json", c.final_, c.corp.size() / 2));
    EXPECT_EQ(afiseaza(api::teste::autentifica_la_server(client(), "a", "b")), c.asteptat)
        << c.status << " " << c.corp;
  }
}

// The log-in body lists its keys alphabetically, and keep is always false. Quotes and backslashes
// in the password are escaped, while "ă" goes out as raw UTF-8. The code is sent as typed, spaces
// included. The header loop checks that neither request carries authorization, an Expect header or
// a cookie.
TEST_F(CuServer, octetiiTrimisiLaAutentificare) {
  auto c = client();
  (void)api::teste::autentifica_la_server(c, "ana@x.ro", "p\"ă\\");
  (void)api::teste::verifica_codul(c, "ana@x.ro", "p", " 12 ");
  auto cereri = server.cereri();
  ASSERT_EQ(cereri.size(), 2u);
  EXPECT_EQ(cereri[0].corp, R"({"email":"ana@x.ro","keep":false,"password":"p\"ă\\"})");
  EXPECT_EQ(cereri[1].tinta, "/v1/auth/ziri/verifica-2fa");
  EXPECT_EQ(cereri[1].corp, R"({"cod":" 12 ","email":"ana@x.ro","keep":false,"password":"p"})");
  for (const auto& r : cereri) {
    EXPECT_EQ(r.metoda, "POST");
    EXPECT_EQ(r.antet("user-agent"), "ZULVO-Ziri/0.1.1");
    EXPECT_EQ(r.antet("accept"), "*/*");
    EXPECT_EQ(r.antet("content-type"), "application/json");
    EXPECT_FALSE(r.antet("authorization"));
    EXPECT_FALSE(r.antet("expect"));
    EXPECT_FALSE(r.antet("cookie"));
  }
}

// Runs against the development server's own account. A direct log-in returns the account.
// cere_codul(true) makes the next log-in ask for a code. A wrong code and a wrong password return
// the server's messages, and only sd::kCod passes.
TEST_F(CuServer, autentificareCuSiFaraCod) {
  auto c = client();
  auto direct = api::teste::autentifica_la_server(c, sd::kEmail, sd::kParola);
  ASSERT_TRUE(direct);
  const auto& a = std::get<api::Autentificat>(direct->valoare);
  EXPECT_EQ(a.cont, (api::Cont{"65a1f0c2b3d4e5f607182930", "Maria Ionescu", sd::kEmail, "parinte",
                               "Școala Gimnazială nr. 5"}));
  server.cere_codul(true);
  EXPECT_EQ(
      afiseaza(api::teste::autentifica_la_server(c, sd::kEmail, sd::kParola)),
      R"({"fel":"Necesita2FA","metoda":"email","mesaj":"Am trimis un cod de verificare pe e-mail."})");
  EXPECT_EQ(afiseaza(api::teste::verifica_codul(c, sd::kEmail, sd::kParola, "000000")),
            "eroare: Cod de verificare greșit.");
  EXPECT_TRUE(api::teste::verifica_codul(c, sd::kEmail, sd::kParola, sd::kCod));
  EXPECT_EQ(afiseaza(api::teste::autentifica_la_server(c, sd::kEmail, "gresit")),
            "eroare: E-mail sau parolă greșită.");
}

// A reply nested deeper than 64 levels is a wrong reply, read without
// building the deep value, also where the depth hides under an unknown key.
TEST_F(CuServer, unRaspunsPreaAdancEsteNeasteptat) {
  // adanc(k) is k nested empty arrays; for example, adanc(3) is "[[[]]]", depth 3.
  auto adanc = [](std::size_t k) { return std::string(k, '[') + std::string(k, ']'); };
  const std::string doc_a =
      R"({"id":"a","tip":"T","tipEticheta":"","titlu":"t","copil":"","scoala":"","numar":null,"data":null,"fisier":"","mime":"","marime":0})";
  const std::string neasteptat = "eroare: răspuns neașteptat de la server";
  struct Caz {
    std::size_t adancime;  // of the whole reply
    bool in_document;      // under an unknown key of one document, else beside "data"
    bool citit;
  };
  // Depth 64 is the last one read and 65 the first one refused, both inside a document and beside
  // "data".
  const Caz cazuri[] = {
      {63, true, true},  {64, true, true},  {65, true, false},  {1'000'000, true, false},
      {63, false, true}, {64, false, true}, {65, false, false}, {1'000'000, false, false},
  };
  // One log-in serves every case. Each case then programs the next /graphql reply and asks through
  // a new client.
  std::string t = token();
  for (const auto& c : cazuri) {
    // {"data":{"documenteDeSemnat":[{...,"x":D}]}} nests D four levels in;
    // {"x":D,"data":...} one level.
    std::string corp =
        c.in_document
            ? R"({"data":{"documenteDeSemnat":[{"id":"a","tip":"T","titlu":"t","marime":0,"x":)" +
                  adanc(c.adancime - 4) + "}]}}"
            : R"({"x":)" + adanc(c.adancime - 1) +
                  R"(,"data":{"documenteDeSemnat":[{"id":"a","tip":"T","titlu":"t","marime":0}]}})";
    server.programeaza("POST", "/graphql", raspuns(200, corp));
    EXPECT_EQ(afiseaza(api::teste::documente_de_semnat(client(), t)),
              c.citit ? "[" + doc_a + "]" : neasteptat)
        << c.adancime << (c.in_document ? " in a document" : " beside the data");
  }
}

// A 401 status turns into the session-expired text whatever the body says. So does a first errors
// entry such as "Acces UNAUTHORIZED aici" or "Utilizator neautentificat.", on any status. Only the
// first entry counts, as the row with "Eroare Internă" first shows. An empty errors array, or a
// first entry without a string message, gives the generic server error. An errors member that is
// null or not an array lets data be read.
TEST_F(CuServer, interogareaDocumentelor) {
  struct Caz {
    int status;
    std::string corp;
    std::string asteptat;
  };
  // A listed document with unknown keys ("status", "Id") that are ignored, a null numar and a
  // negative marime. doc_a is how afiseaza prints it, with the absent strings empty and data null.
  const std::string lista =
      R"({"id":"a","tip":"T","titlu":"t","status":"x","Id":"b","numar":null,"marime":-5})";
  const std::string doc_a =
      R"({"id":"a","tip":"T","tipEticheta":"","titlu":"t","copil":"","scoala":"","numar":null,"data":null,"fisier":"","mime":"","marime":-5})";
  // One element that fails to read, such as one with a numeric id, makes the whole list
  // unexpected. An HTML page on a 502 gets the web-page text with this server's base.
  std::vector<Caz> cazuri{
      {401, R"({"data":{"documenteDeSemnat":[]}})",
       "eroare: sesiune expirată; autentificați-vă din nou"},
      {500, R"({"errors":[{"message":"Acces UNAUTHORIZED aici"}]})",
       "eroare: sesiune expirată; autentificați-vă din nou"},
      {200, R"({"errors":[{"message":"Utilizator neautentificat."}]})",
       "eroare: sesiune expirată; autentificați-vă din nou"},
      {500, R"({"errors":[{"message":"Eroare Internă"},{"message":"unauthorized"}]})",
       "eroare: Eroare Internă"},
      {200, R"({"errors":[],"data":{"documenteDeSemnat":[]}})", "eroare: eroare de la server"},
      {200, R"({"errors":[{"mesaj":"x"}]})", "eroare: eroare de la server"},
      {200, R"({"errors":[{"message":5}]})", "eroare: eroare de la server"},
      {200, R"({"errors":["unauthorized"]})", "eroare: eroare de la server"},
      {200, R"({"errors":[{"message":""}]})", "eroare: "},
      {200, R"({"errors":null,"data":{"documenteDeSemnat":[]}})", "[]"},
      {200, R"({"data":{"documenteDeSemnat":[]}})", "[]"},
      {200, R"({"errors":{},"data":{"documenteDeSemnat":[)" + lista + "]}}", "[" + doc_a + "]"},
      {200, R"({"data":null})", "eroare: răspuns neașteptat de la server"},
      {200, R"([{"data":{}}])", "eroare: răspuns neașteptat de la server"},
      {200, R"({"date":{}})", "eroare: răspuns neașteptat de la server"},
      {200, R"({"data":{"documenteDeSemnat":{}}})", "eroare: răspuns neașteptat de la server"},
      {200, R"({"data":{"documenteDeSemnat":[)" + lista + R"(,{"id":1,"tip":"T","titlu":"t"}]}})",
       "eroare: răspuns neașteptat de la server"},
      {502, " \n<html>", pagina_web(server.adresa())},
      {200, "", "eroare: răspuns neașteptat de la server"},
  };
  std::string t = token();
  for (const auto& c : cazuri) {
    server.programeaza("POST", "/graphql", raspuns(c.status, c.corp));
    std::string text = afiseaza(api::teste::documente_de_semnat(client(), t));
    EXPECT_EQ(text, c.asteptat) << c.status << " " << c.corp;
  }
}

// An object needs string id, tip and titlu. marime, when present, must be an integer in the signed
// 64-bit range, so 1.0, 2e3, "5" and 2^63 all fail. tipEticheta and copil may not be null, and
// data may not be a number. The array form is positional: eight and eleven elements are read,
// seven and twelve are not. Position 2 may not be null, while positions 6 and 7 (numar, data) may.
TEST(DocumentServer, citireaUnuiElement) {
  struct Caz {
    std::string element;
    bool reusit;
  };
  const std::string baza = R"("id":"i","tip":"T","titlu":"t")";
  std::vector<Caz> cazuri{
      {"{" + baza + "}", true},
      {"{" + baza + R"(,"marime":9223372036854775807})", true},
      {"{" + baza + R"(,"marime":-9223372036854775808})", true},
      {"{" + baza + R"(,"marime":9223372036854775808})", false},
      {"{" + baza + R"(,"marime":1.0})", false},
      {"{" + baza + R"(,"marime":2e3})", false},
      {"{" + baza + R"(,"marime":"5"})", false},
      {"{" + baza + R"(,"tipEticheta":null})", false},
      {"{" + baza + R"(,"copil":null})", false},
      {"{" + baza + R"(,"data":5})", false},
      {R"({"tip":"T","titlu":"t"})", false},
      {R"({"Id":"i","tip":"T","titlu":"t"})", false},
      {R"({"id":"i","titlu":"t"})", false},
      {R"({"id":"i","tip":"T"})", false},
      {R"({"id":1,"tip":"T","titlu":"t"})", false},
      {R"(["i","T","e","t","c","s",null,null])", true},
      {R"(["i","T","e","t","c","s","1","d","f","m",3])", true},
      {R"(["i","T","e","t","c","s",null])", false},
      {R"(["i","T","e","t","c","s",null,null,"f","m",3,4])", false},
      {R"(["i","T",null,"t","c","s",null,null])", false},
      {R"(["i","T","e","t","c","s",null,null,"f","m",1.5])", false},
      {R"("i")", false},
      {"null", false},
  };
  for (const auto& c : cazuri)
    EXPECT_EQ(api::citeste_document_server(nlohmann::json::parse(c.element)).has_value(), c.reusit)
        << c.element;

  // Fields that the eight-element array leaves out read as empty strings, and marime reads as 0.
  auto opt =
      api::citeste_document_server(nlohmann::json::parse(R"(["i","T","e","t","c","s",null,null])"));
  EXPECT_EQ(*opt, (api::DocumentServer{"i", "T", "e", "t", "c", "s", std::nullopt, std::nullopt, "",
                                       "", 0}));
  // The parsed tree keeps the last value of a repeated key, so titlu reads "ultimul".
  auto dublu = api::citeste_document_server(
      nlohmann::json::parse(R"({"id":"i","tip":"T","titlu":"t","titlu":"ultimul","marime":-5})"));
  EXPECT_EQ(dublu->titlu, "ultimul");
  EXPECT_EQ(dublu->marime, -5);
}

// The plain reply is read without a tree: the same records as the general
// reading, and any other reply is left to that reading.
TEST(DocumentServer, listaSimplaCaCitireaGenerala) {
  struct Caz {
    std::string corp;
    bool simplu;
  };
  const std::string a = R"({"id":"a","tip":"T","titlu":"t","numar":null,"marime":-5})";
  const std::string b =
      R"({"id":"b","tip":"T","tipEticheta":"E","titlu":"ș\n","copil":"c","scoala":"s","numar":"1","data":"d","fisier":"f","mime":"m","marime":3})";
  auto lista = [](std::string elemente) {
    return R"({"data":{"documenteDeSemnat":[)" + elemente + "]}}";
  };
  // Only the shape {"data":{"documenteDeSemnat":[objects]}} takes the simple path, with white
  // space allowed between tokens. These all return none and are left to the general reading: array
  // elements, a repeated key, an unknown key, any errors member (even null), an extra key in data,
  // a BOM, trailing bytes, a dangling comma and a cut body.
  const Caz cazuri[] = {
      {lista(""), true},
      {lista(a), true},
      {lista(a + "," + b + "," + a), true},
      {" {\n \"data\" : { \"documenteDeSemnat\" : [ " + a + " , " + b + " ] } }\r\n", true},
      {lista(R"(["i","T","e","t","c","s",null,null])"), false},
      {lista(R"({"id":"a","tip":"T","titlu":"t","titlu":"u"})"), false},
      {lista(R"({"id":"a","tip":"T","titlu":"t","status":"x"})"), false},
      {lista(a + R"(,{"id":1,"tip":"T","titlu":"t"})"), false},
      {lista(a + ","), false},
      {R"({"errors":null,"data":{"documenteDeSemnat":[]}})", false},
      {R"({"data":{"documenteDeSemnat":[]},"errors":[{"message":"x"}]})", false},
      {R"({"data":{"documenteDeSemnat":[],"x":1}})", false},
      {R"({"data ":{"documenteDeSemnat":[]}})", false},
      {R"({"data":{"documenteDeSemnat":{}}})", false},
      {R"({"data":null})", false},
      {lista(a) + "x", false},
      {"\xEF\xBB\xBF" + lista(a), false},
      {lista(a).substr(0, 40), false},
  };
  for (const auto& c : cazuri) {
    auto simpla = api::citeste_lista_simpla(c.corp);
    EXPECT_EQ(simpla.has_value(), c.simplu) << c.corp;
    // Only accepted bodies are compared. The general reading goes through a JSON tree and must
    // give the same records in the same order.
    if (!simpla) continue;
    auto v = nlohmann::json::parse(c.corp);
    std::vector<api::DocumentServer> generala;
    for (const auto& e : v["data"]["documenteDeSemnat"])
      generala.push_back(*api::citeste_document_server(e));
    EXPECT_EQ(*simpla, generala) << c.corp;
  }
}

TEST_F(CuServer, interogareaTrimiteExactCorpulSiTokenul) {
  EXPECT_EQ(api::INTEROGARE_DOCUMENTE.size(), 165u);
  std::string t = token();
  server.seteaza_documente({nlohmann::json::parse(R"({"id":"a","tip":"T","titlu":"t"})"),
                            nlohmann::json::parse(R"({"id":"a","tip":"T","titlu":"u"})")});
  server.uita_cererile();
  auto r = api::teste::documente_de_semnat(client(), t);
  ASSERT_TRUE(r) << r.error().text();
  ASSERT_EQ(r->size(), 2u);  // a repeated id stays
  auto c = server.cereri().at(0);
  EXPECT_EQ(c.tinta, "/graphql");
  // The body is the 165-byte query with its four newlines escaped as \n, wrapped in
  // {"query":"...","variables":{}}: 165 + 4 + 27 = 196 bytes.
  EXPECT_EQ(c.corp.size(), 196u);
  EXPECT_EQ(
      c.corp,
      "{\"query\":\"query DocumenteDeSemnat {\\n            documenteDeSemnat {\\n                "
      "id tip tipEticheta titlu copil scoala numar data fisier mime marime\\n            }\\n"
      "        }\",\"variables\":{}}");
  EXPECT_EQ(c.antet("authorization"), "Bearer " + t);
  EXPECT_EQ(c.antet("content-type"), "application/json");
  EXPECT_EQ(c.antet("user-agent"), "ZULVO-Ziri/0.1.1");
}

// A failed status shows its code with the standard reason phrase, or "<unknown status code>" for
// 599. A 401 means an expired session even with a PDF body. Any 2xx, 206 included, hands back the
// body as it came, HTML or empty. A body cut after 4 bytes is a transport error that names the
// URL.
TEST_F(CuServer, descarcarea) {
  struct Caz {
    int status;
    std::string corp;
    std::string asteptat;
    Final final_ = Final::intreg;
  };
  const std::string html = "<html>pagina</html>";
  std::vector<Caz> cazuri{
      {404, "{}", "eroare: descărcare eșuată (404 Not Found)"},
      {500, "", "eroare: descărcare eșuată (500 Internal Server Error)"},
      {502, "", "eroare: descărcare eșuată (502 Bad Gateway)"},
      {413, "", "eroare: descărcare eșuată (413 Payload Too Large)"},
      {422, "", "eroare: descărcare eșuată (422 Unprocessable Entity)"},
      {599, "", "eroare: descărcare eșuată (599 <unknown status code>)"},
      {401, "%PDF", "eroare: sesiune expirată; autentificați-vă din nou"},
      {200, "", "octeti: "},
      {206, html, "octeti: " + html},
      {200, "%PDF-1.4 taiat",
       "eroare: nu se poate ajunge la serverul ZULVO: error decoding response body for url (" +
           server.adresa() + "/v1/semnaturi/document/d1)",
       Final::taiat},
  };
  std::string t = token();
  for (const auto& c : cazuri) {
    server.programeaza("GET", "/v1/semnaturi/document/d1",
                       raspuns(c.status, c.corp, "application/pdf", c.final_, 4));
    EXPECT_EQ(afiseaza(api::teste::descarca_document(client(), t, "d1")), c.asteptat) << c.status;
  }
  // With no programmed replies, the development server serves its own PDF for the id. The
  // download's GET carries no content-type.
  server.sterge_programarile();
  auto pdf = api::teste::descarca_document(client(), t, "65a1f0c2b3d4e5f60718293a");
  ASSERT_TRUE(pdf);
  EXPECT_EQ(text_din(*pdf), sd::ServerDezvoltare::pdf_pentru("65a1f0c2b3d4e5f60718293a"));
  EXPECT_FALSE(server.cereri().back().antet("content-type"));
}

// Bodies past the cap end the transfer while they arrive, also when the rest
// would never come; a download has a cap of its own.
TEST_F(CuServer, corpurilePesteLimitaSuntOpriteLaPrimire) {
  // The default caps are 256 MiB for a downloaded document and 16 MiB for any other reply.
  EXPECT_EQ(api::OptiuniClient{}.limita_document, 256u << 20);
  EXPECT_EQ(api::OptiuniClient{}.limita_raspuns, 16u << 20);
  api::OptiuniClient mici;
  mici.limita_raspuns = 1000;
  mici.limita_document = 5000;
  mici.termen = std::chrono::seconds(30);
  const std::string peste_raspuns =
      "eroare: răspunsul serverului depășește 1000 de octeți și nu a fost primit";
  const std::string peste_document =
      "eroare: răspunsul serverului depășește 5000 de octeți și nu a fost primit";
  // n must be at least the 33 bytes of the empty list, which is then padded with trailing spaces.
  auto json_de = [](std::size_t n) {  // a valid document list of exactly n bytes
    std::string j = R"({"data":{"documenteDeSemnat":[]}})";
    return j + std::string(n - j.size(), ' ');
  };
  enum class Fel { lista, autentificare, descarcare, incarcare };
  struct Caz {
    Fel fel;
    int status;
    std::string corp;
    Final final_;
    std::size_t trimise;
    std::string asteptat;  // "" = not the cap's error
  };
  // json_de(1000) fits the 1000-byte cap and json_de(1001) does not. A Final::blocat row sends
  // trimise bytes and then stalls without closing, so the expected error is the cap's, not the 30
  // s deadline's. Error replies (a 401 log-in, a 500 upload) are held to limita_raspuns too, while
  // downloads use limita_document.
  const std::vector<Caz> cazuri{
      {Fel::lista, 200, json_de(1000), Final::intreg, 0, ""},
      {Fel::lista, 200, json_de(1001), Final::intreg, 0, peste_raspuns},
      {Fel::lista, 200, json_de(4000), Final::blocat, 1001, peste_raspuns},
      {Fel::autentificare, 200, json_de(1001), Final::intreg, 0, peste_raspuns},
      {Fel::autentificare, 401, std::string(2000, 'x'), Final::blocat, 1500, peste_raspuns},
      {Fel::descarcare, 200, std::string(5000, 'p'), Final::intreg, 0, ""},
      {Fel::descarcare, 200, std::string(5001, 'p'), Final::intreg, 0, peste_document},
      {Fel::descarcare, 200, std::string(90000, 'p'), Final::blocat, 6000, peste_document},
      {Fel::incarcare, 500, std::string(1001, 'e'), Final::intreg, 0, peste_raspuns},
  };
  std::string t = token();
  for (const auto& c : cazuri) {
    SCOPED_TRACE(c.corp.size());
    // Programmed replies are cleared each round, so no earlier case's reply answers this one.
    server.sterge_programarile();
    auto api = client("", mici);
    std::string text;
    switch (c.fel) {
      case Fel::lista:
        server.programeaza("POST", "/graphql",
                           raspuns(c.status, c.corp, "application/json", c.final_, c.trimise));
        text = afiseaza(api::teste::documente_de_semnat(api, t));
        break;
      case Fel::autentificare:
        server.programeaza("POST", "/v1/auth/ziri/login",
                           raspuns(c.status, c.corp, "application/json", c.final_, c.trimise));
        text = afiseaza(api::teste::autentifica_la_server(api, sd::kEmail, sd::kParola));
        break;
      case Fel::descarcare:
        server.programeaza("GET", "/v1/semnaturi/document/d1",
                           raspuns(c.status, c.corp, "application/pdf", c.final_, c.trimise));
        text = afiseaza(api::teste::descarca_document(api, t, "d1"));
        break;
      case Fel::incarcare:
        server.programeaza("POST", "/v1/semnaturi/document/d1",
                           raspuns(c.status, c.corp, "text/plain", c.final_, c.trimise));
        text = afiseaza(api::teste::incarca_semnat(api, t, "d1", "d1.pdf", octeti("%PDF")));
        break;
    }
    // An empty expectation only checks that the reply was not an error.
    if (c.asteptat.empty()) {
      EXPECT_FALSE(text.starts_with("eroare")) << text.substr(0, 200);
    } else {
      EXPECT_EQ(text, c.asteptat);
    }
  }
  // The program's own cap, with a body one byte past it.
  server.programeaza("POST", "/graphql", raspuns(200, json_de((16u << 20) + 1)));
  // A cap that is a whole number of MiB is written in MiB in the message, unlike the byte counts
  // above.
  EXPECT_EQ(afiseaza(api::teste::documente_de_semnat(client(), t)),
            "eroare: răspunsul serverului depășește 16 MiB și nu a fost primit");
}

// A server of one reply, for bodies no real server would send: the head it
// is given, then body bytes for as long as the client takes them. It counts
// the body bytes the system accepted from it before the client closed; its
// send buffer is kept small, so that count is what reached the client.
class ServerNumarator {
 public:
  // The thread starts in the body, after every member (port_ and trimise_ included) has been
  // initialised, so serveste never touches an unbuilt member.
  ServerNumarator(std::string cap, std::uint64_t corp) : cap_(std::move(cap)), corp_(corp) {
    fir_ = std::thread([this] { serveste(); });
  }
  // Joining here keeps the thread from outliving port_ and the counters it writes.
  ~ServerNumarator() {
    if (fir_.joinable()) fir_.join();
  }
  std::string adresa() const { return port_.adresa(); }
  // Waits for the reply to end (client gone, or the whole body sent).
  std::uint64_t trimise() {
    if (fir_.joinable()) fir_.join();
    return trimise_;
  }

 private:
  void serveste() {
    // Waits up to 30 s for one client to connect. If none comes, the thread ends with trimise_ at
    // 0.
    pollfd p{port_.fd(), POLLIN, 0};
    if (poll(&p, 1, 30000) != 1) return;
    int c = accept4(port_.fd(), nullptr, nullptr, SOCK_CLOEXEC);
    if (c < 0) return;
    // A 64 KiB send buffer keeps small the bytes the system accepted but the client never read, so
    // trimise_ stays close to what the client took.
    const int mic = 64 << 10;
    setsockopt(c, SOL_SOCKET, SO_SNDBUF, &mic, sizeof mic);
    const timeval termen{10, 0};  // a client that neither reads nor closes
    // A send that stays blocked for 10 s fails, which ends the body loop below.
    setsockopt(c, SOL_SOCKET, SO_SNDTIMEO, &termen, sizeof termen);
    // The whole request is read before the head goes out, so the reply never starts while request
    // bytes are still arriving.
    citeste_cererea(c);
    bool bun = trimite(c, cap_);
    const std::string bucata(64 << 10, 'x');
    // The body goes out in 64 KiB chunks until corp_ bytes are sent or send fails, as it does once
    // the client has closed. MSG_NOSIGNAL turns writing to a closed peer into an error instead of
    // SIGPIPE.
    while (bun && trimise_ < corp_) {
      std::size_t n = std::min<std::uint64_t>(bucata.size(), corp_ - trimise_);
      ssize_t scris = send(c, bucata.data(), n, MSG_NOSIGNAL);
      if (scris <= 0) break;
      trimise_ += static_cast<std::uint64_t>(scris);
    }
    close(c);
  }
  // The head and, after it, as many bytes as it announces.
  static void citeste_cererea(int c) {
    std::string cerere;
    char tampon[4096];
    // corp stays npos until the blank line after the head has been seen. From then on it holds the
    // full request length.
    std::size_t corp = std::string::npos;
    while (corp == std::string::npos || cerere.size() < corp) {
      ssize_t n = recv(c, tampon, sizeof tampon, 0);
      // The client closed or recv failed, so reading stops and serveste goes on to reply.
      if (n <= 0) return;
      cerere.append(tampon, static_cast<std::size_t>(n));
      if (auto sfarsit = cerere.find("\r\n\r\n");
          corp == std::string::npos && sfarsit != std::string::npos) {
        std::size_t lungime = 0;
        if (auto l = cerere.find("Content-Length: "); l != std::string::npos && l < sfarsit)
          lungime = std::stoul(cerere.substr(l + 16));
        // Example: a head ending at offset 96 with "Content-Length: 12" makes corp 96 + 4 + 12 =
        // 112, and reading stops once 112 bytes are in. Only that exact spelling of the header is
        // recognised; without it the body counts as empty.
        corp = sfarsit + 4 + lungime;
      }
    }
  }
  // Repeats send until the whole text is out, since one call may take only part of it. Returns
  // false on an error or a zero-byte send.
  static bool trimite(int c, std::string_view text) {
    while (!text.empty()) {
      ssize_t n = send(c, text.data(), text.size(), MSG_NOSIGNAL);
      if (n <= 0) return false;
      text.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
  }

  PortAscultat port_;
  std::string cap_;
  std::uint64_t corp_;
  std::thread fir_;
  std::uint64_t trimise_ = 0;
};

// A body past the cap ends the transfer as it arrives: the client takes little
// more than the cap however much the server would send, and a length announced
// past the cap is refused without room being taken for it.
TEST(Limite, corpulPesteLimitaNuEsteLuatIntreg) {
  constexpr std::uint64_t kMiB = 1 << 20;
  api::OptiuniClient optiuni;
  // Caps of 1 MiB for replies and 2 MiB for documents, so the messages below name them in MiB.
  optiuni.limita_raspuns = kMiB;
  optiuni.limita_document = 2 * kMiB;
  optiuni.termen = std::chrono::seconds(60);
  optiuni.tampon_primire = 64 << 10;
  const std::string peste_raspuns =
      "eroare: răspunsul serverului depășește 1 MiB și nu a fost primit";
  const std::string peste_document =
      "eroare: răspunsul serverului depășește 2 MiB și nu a fost primit";
  enum class Fel { lista, autentificare, descarcare };
  struct Caz {
    Fel fel;
    std::string cap;
    std::string asteptat;
    std::uint64_t limita;
  };
  // Builds a reply head with the status and its reason phrase, a JSON type, Connection: close, and
  // the given length line or none. Without a length, the body ends only when the server closes.
  auto cap = [](int status, const std::string& lungime) {
    return "HTTP/1.1 " + std::to_string(status) + " " + api::fraza_status(status) +
           "\r\nContent-Type: application/json\r\nConnection: close\r\n" + lungime + "\r\n";
  };

  // Announces 2^40 bytes (one TiB). The client must refuse this without reserving room for it.
  const std::string tera = "Content-Length: 1099511627776\r\n";
  const std::vector<Caz> cazuri{
      {Fel::lista, cap(200, ""), peste_raspuns, optiuni.limita_raspuns},
      {Fel::autentificare, cap(401, ""), peste_raspuns, optiuni.limita_raspuns},
      {Fel::descarcare, cap(200, ""), peste_document, optiuni.limita_document},
      {Fel::lista, cap(200, tera), peste_raspuns, optiuni.limita_raspuns},
      {Fel::descarcare, cap(200, tera), peste_document, optiuni.limita_document},
  };
  // Requests to the local server must not go through a proxy set in the environment.
  setenv("no_proxy", "127.0.0.1,localhost", 1);
  for (const auto& c : cazuri) {
    SCOPED_TRACE(c.cap);
    // The server would send 64 MiB, far past either cap.
    ServerNumarator server(c.cap, 64 * kMiB);
    auto api = api::ClientApi::nou(server.adresa(), optiuni);
    ASSERT_TRUE(api);
    std::string text;
    switch (c.fel) {
      case Fel::lista:
        text = afiseaza(api::teste::documente_de_semnat(*api, "t"));
        break;
      case Fel::autentificare:
        text = afiseaza(api::teste::autentifica_la_server(*api, sd::kEmail, sd::kParola));
        break;
      case Fel::descarcare:
        text = afiseaza(api::teste::descarca_document(*api, "t", "d1"));
        break;
    }
    EXPECT_EQ(text, c.asteptat);
    // The bytes the system accepted can exceed what the client read by the buffers on both ends,
    // so one MiB above the cap is allowed.
    EXPECT_LE(server.trimise(), c.limita + kMiB);
  }
}

// An upload succeeds on 201 or 204. A failed upload with an empty body gets the generic text of
// its kind. A non-empty body is shown as it came, with white space kept and invalid UTF-8 replaced
// by U+FFFD (bytes EF BF BD). A 401 means an expired session for both kinds.
TEST_F(CuServer, incarcarile) {
  struct Caz {
    int status;
    std::string corp;
    std::string semnat, scan;
  };
  std::vector<Caz> cazuri{
      {201, "orice", "ok", "ok"},
      {204, "", "ok", "ok"},
      {413, "", "eroare: încărcare eșuată", "eroare: trimitere eșuată"},
      {400, R"({"message":"x"})", R"(eroare: {"message":"x"})", R"(eroare: {"message":"x"})"},
      {500, "   ", "eroare:    ", "eroare:    "},
      {500, "a\xffz", "eroare: a\xEF\xBF\xBDz", "eroare: a\xEF\xBF\xBDz"},
      {401, "x", "eroare: sesiune expirată; autentificați-vă din nou",
       "eroare: sesiune expirată; autentificați-vă din nou"},
  };
  std::string t = token();
  for (const auto& c : cazuri) {
    server.programeaza("POST", "/v1/semnaturi/document/d1",
                       raspuns(c.status, c.corp, "text/plain"));
    server.programeaza("POST", "/v1/scanuri/document/ZV1-A-1-1-1",
                       raspuns(c.status, c.corp, "text/plain"));
    EXPECT_EQ(afiseaza(api::teste::incarca_semnat(client(), t, "d1", "f.pdf", octeti("%PDF"))),
              c.semnat)
        << c.status;
    EXPECT_EQ(
        afiseaza(api::teste::trimite_scan(client(), t, "ZV1-A-1-1-1", "f.pdf", octeti("%PDF"))),
        c.scan)
        << c.status;
  }
}

TEST_F(CuServer, corpulMultipartAlIncarcarii) {
  std::string t = token();
  struct Caz {
    std::string nume, scris;
  };
  std::vector<Caz> cazuri{
      {"acord \"final\".pdf", "acord \\\"final\\\".pdf"},
      {"a\\b.pdf", "a\\\\b.pdf"},
      {"r\rn\n.pdf", "r\\\rn\\\n.pdf"},
      {"înscriere-ță.pdf", "înscriere-ță.pdf"},
      {"", ""},
  };
  // The explicit length 17 keeps the embedded NUL and the 0xFF byte, which building from the
  // literal alone would stop before.
  const std::string pdf = std::string("%PDF-1.4\r\n\0binar\xff", 17);
  std::set<std::string> granite;
  for (const auto& c : cazuri) {
    server.uita_cererile();
    ASSERT_TRUE(api::teste::incarca_semnat(client(), t, "65a1", c.nume, octeti(pdf)));
    auto cerere = server.cereri().at(0);
    std::string tip = cerere.antet("content-type").value_or("");
    ASSERT_TRUE(tip.starts_with("multipart/form-data; boundary=")) << tip;
    // 30 is the length of "multipart/form-data; boundary=", so g is the boundary itself.
    std::string g = tip.substr(30);
    granite.insert(g);
    // In the filename, quote, backslash, CR and LF each get a backslash in front, while non-ASCII
    // stays raw UTF-8. The file bytes sit untouched between the part head and the closing
    // boundary.
    EXPECT_EQ(cerere.corp, "--" + g +
                               "\r\nContent-Disposition: form-data; name=\"fisier\"; filename=\"" +
                               c.scris + "\"\r\nContent-Type: application/pdf\r\n\r\n" + pdf +
                               "\r\n--" + g + "--\r\n");
    EXPECT_EQ(cerere.antet("authorization"), "Bearer " + t);
    ASSERT_EQ(server.fisiere().size(), 1u);
    EXPECT_EQ(server.fisiere()[0].nume_fisier, c.nume);
    EXPECT_EQ(server.fisiere()[0].continut, pdf);
  }
  // Every upload used a different boundary.
  EXPECT_EQ(granite.size(), cazuri.size());
}

// The file of an upload is read out of its own buffer: a redirect that keeps
// the body (307, 308) sends all of it again from its first byte.
TEST_F(CuServer, incarcareaRedirectataTrimiteIarTotFisierul) {
  std::string t = token();
  // A body of 300022 bytes, with binary bytes at the start and "%%EOF" at the end. A resend that
  // skipped or repeated bytes would therefore show in the stored file.
  const std::string pdf =
      std::string("%PDF-1.4\r\n\0binar\xff", 17) + std::string(300000, 'p') + "%%EOF";
  // The prefixes send the upload through the development server's redirects (two of one kind, then
  // one 308) before it reaches the real path. The empty prefix is the direct case.
  for (std::string prefix : {"", "/redirect/2", "/redirect308/1"}) {
    SCOPED_TRACE(prefix);
    server.uita_cererile();
    ASSERT_TRUE(api::teste::incarca_semnat(client(server.adresa() + prefix), t, "65a1", "f.pdf",
                                           octeti(pdf)));
    auto cereri = server.cereri();
    ASSERT_FALSE(cereri.empty());
    EXPECT_EQ(cereri.back().tinta, "/v1/semnaturi/document/65a1");
    ASSERT_EQ(server.fisiere().size(), 1u);
    EXPECT_EQ(server.fisiere()[0].continut, pdf);
  }
}

// The id is percent-encoded into one path segment. "/" becomes %2F, and ".." becomes %2E%2E so it
// cannot climb. "?", "#" and space are encoded, and "ă" goes as its two UTF-8 bytes %C4%83.
TEST_F(CuServer, idulIntraInCaleCaUnSingurSegment) {
  std::string t = token();
  struct Caz {
    std::string id, tinta;
  };
  std::vector<Caz> cazuri{
      {"65a1f0c2b3d4e5f60718293a", "/v1/semnaturi/document/65a1f0c2b3d4e5f60718293a"},
      {"../../v1/scanuri/document/x",
       "/v1/semnaturi/document/..%2F..%2Fv1%2Fscanuri%2Fdocument%2Fx"},
      {"..", "/v1/semnaturi/document/%2E%2E"},
      {"a?b#c d", "/v1/semnaturi/document/a%3Fb%23c%20d"},
      {"ă", "/v1/semnaturi/document/%C4%83"},
  };
  for (const auto& c : cazuri) {
    server.uita_cererile();
    (void)api::teste::descarca_document(client(), t, c.id);
    (void)api::teste::incarca_semnat(client(), t, c.id, "f.pdf", octeti("x"));
    auto cereri = server.cereri();
    ASSERT_EQ(cereri.size(), 2u) << c.id;
    EXPECT_EQ(cereri[0].tinta, c.tinta);
    EXPECT_EQ(cereri[1].tinta, c.tinta);
  }
}

TEST_F(CuServer, unTokenCuCaractereDeControlNuPleaca) {
  // CR/LF, a lone LF, a NUL and DEL in the token each make the request fail while it is built, for
  // the URL it would have used.
  for (std::string t : {std::string("a\r\nX-Alt: 1"), std::string("a\nb"), std::string("a\0b", 3),
                        std::string("a\x7f")}) {
    server.uita_cererile();
    EXPECT_EQ(afiseaza(api::teste::documente_de_semnat(client(), t)),
              "eroare: nu se poate ajunge la serverul ZULVO: builder error for url (" +
                  server.adresa() + "/graphql)");
    EXPECT_TRUE(server.cereri().empty());
  }
}

TEST_F(CuServer, redirectari) {
  std::string login = "/v1/auth/ziri/login";
  // Ten redirects are followed. At the eleventh the request fails, and the error names the URL
  // first asked for.
  EXPECT_TRUE(api::teste::autentifica_la_server(client(server.adresa() + "/redirect/10"),
                                                sd::kEmail, sd::kParola));
  EXPECT_EQ(afiseaza(api::teste::autentifica_la_server(client(server.adresa() + "/redirect/11"),
                                                       sd::kEmail, sd::kParola)),
            "eroare: nu se poate ajunge la serverul ZULVO: error following redirect for url (" +
                server.adresa() + "/redirect/11" + login + ")");

  // Another host name for the same server: the token stays behind.
  std::string t = token();
  server.uita_cererile();
  // /spre-localhost redirects to the same server under another host name. The first request
  // carries the token and the redirected one does not, so the server answers as for a missing
  // session.
  auto r = api::teste::documente_de_semnat(client(server.adresa() + "/spre-localhost"), t);
  auto cereri = server.cereri();
  ASSERT_EQ(cereri.size(), 2u);
  EXPECT_EQ(cereri[0].antet("authorization"), "Bearer " + t);
  EXPECT_EQ(cereri[1].tinta, "/graphql");
  EXPECT_FALSE(cereri[1].antet("authorization"));
  EXPECT_EQ(afiseaza(r), "eroare: sesiune expirată; autentificați-vă din nou");
}

// A log-in body (password, code) keeps to the scheme, host and port it was
// sent to: a 307/308 elsewhere is not followed, a 301-303 elsewhere is
// followed as a GET without the body; within one server the body follows.
TEST_F(CuServer, corpulSecretNuPleacaLaAltaGazda) {
  enum class Pas { login, cod };
  struct Caz {
    std::string prefix;
    Pas pas;
    bool refuzat;           // error following redirect, nothing reaches the target
    std::string ajuns;      // otherwise: method and body the target got ("" = no body)
    bool alt_port = false;  // the server's own 307 to the same host on another port
  };
  // The first two rows stay on one server and keep POST with the password. Redirects to another
  // host name are refused for 307 and 308, while 301, 302 and 303 become a GET without the body.
  const std::vector<Caz> cazuri{
      {"/redirect308/2", Pas::login, false, "POST parola"},
      {"/redirect/3", Pas::cod, false, "POST parola"},
      {"/spre-localhost", Pas::login, true, ""},
      {"/spre-localhost307", Pas::cod, true, ""},
      {"/spre-localhost308", Pas::login, true, ""},
      {"/spre-localhost308", Pas::cod, true, ""},
      {"/spre-localhost301", Pas::login, false, "GET"},
      {"/spre-localhost302", Pas::cod, false, "GET"},
      {"/spre-localhost303", Pas::login, false, "GET"},
      {"", Pas::login, true, "", true},
      {"", Pas::cod, true, "", true},
  };
  // A second development server gives a real other port on the same host. It must receive nothing
  // in any case.
  sd::ServerDezvoltare alt_port;
  ASSERT_TRUE(alt_port.porneste());
  for (const auto& c : cazuri) {
    SCOPED_TRACE(c.prefix + (c.alt_port ? " port " + std::to_string(alt_port.port()) : ""));
    server.uita_cererile();
    server.sterge_programarile();
    const std::string cale =
        c.pas == Pas::login ? "/v1/auth/ziri/login" : "/v1/auth/ziri/verifica-2fa";
    if (c.alt_port) {
      // The server's own 307 to the second server's address, placed on the log-in or code path.
      auto spre = raspuns(307, "");
      spre.antete = {{"Location", alt_port.adresa() + cale}};
      server.programeaza("POST", cale, spre);
    }
    auto api = client(server.adresa() + c.prefix);
    auto r = c.pas == Pas::login
                 ? api::teste::autentifica_la_server(api, sd::kEmail, sd::kParola)
                 : api::teste::verifica_codul(api, sd::kEmail, sd::kParola, sd::kCod);
    EXPECT_TRUE(alt_port.cereri().empty());
    auto cereri = server.cereri();
    ASSERT_FALSE(cereri.empty());
    const auto& ultima = cereri.back();
    if (c.refuzat) {
      EXPECT_EQ(afiseaza(r),
                "eroare: nu se poate ajunge la serverul ZULVO: error following redirect for url (" +
                    server.adresa() + c.prefix + cale + ")");
      // A refused redirect leaves only the first request on the server.
      EXPECT_EQ(cereri.size(), 1u);
      continue;
    }
    EXPECT_EQ(ultima.tinta, cale);
    // Whether the body that reached the target held the password shows whether the body followed
    // the redirect.
    const bool cu_parola = ultima.corp.find(sd::kParola) != std::string::npos;
    EXPECT_EQ(ultima.metoda + (cu_parola ? " parola" : ""), c.ajuns);
    if (c.ajuns == "GET") {
      EXPECT_TRUE(ultima.corp.empty());
    }
  }
}

}  // namespace
}  // namespace ziri::teste
