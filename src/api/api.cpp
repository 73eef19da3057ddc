/*
 * Client for the server's HTTP API: a log-in that may need a second step with a code, GraphQL
 * queries such as the list of documents to sign, a PDF download, and multipart PDF uploads. Each
 * request method builds a CerereHttp and sends it through trimite_si_citeste, then hands gata a
 * deferred reader. The reader turns the raw reply into a RezultatApi, mapping 401, 429, JSON error
 * members, oversize bodies and web pages to EroareApi kinds.
 */
#include <fmt/format.h>

#include <random>

#include "api/http.h"
#include "citire_json/citire_json.h"
#include "secret/secret.h"

namespace ziri::api {

namespace {

using nlohmann::json;

// Fixed text for status 429: log-in requests don't ask for that reply's body, so there is nothing
// from the server to show.
constexpr std::string_view kPrea_multe =
    "Prea multe încercări de autentificare. Așteptați 15 minute și încercați din nou.";

bool status_reusit(long s) { return s >= 200 && s <= 299; }

// Returns null both when obiect isn't an object and when the key is absent. The pointer points
// into obiect and lives only as long as obiect does.
const json* membru(const json& obiect, const char* cheie) {
  if (!obiect.is_object()) return nullptr;
  auto it = obiect.find(cheie);
  return it == obiect.end() ? nullptr : &*it;
}

// A present member of another type also gives nullopt: {"role": 5} reads as missing, not as "5".
std::optional<std::string> text_membru(const json& obiect, const char* cheie) {
  const json* v = membru(obiect, cheie);
  if (!v || !v->is_string()) return std::nullopt;
  return v->get<std::string>();
}

// Tries the keys in order and skips empty strings: {"id":"", "_id":"a1"} gives "a1". If no key
// holds a non-empty string, the result is empty.
std::string primul_nevid(const json& obiect, std::initializer_list<const char*> chei) {
  for (const char* cheie : chei)
    if (auto t = text_membru(obiect, cheie); t && !t->empty()) return *t;
  return {};
}

// Request bodies list their keys in ascending byte order: json's std::map does it.
std::string corp_json(const json& valoare) {
  return valoare.dump(-1, ' ', false, json::error_handler_t::replace);
}

EroareApi transport(std::string text) { return EroareApi::din_transport(std::move(text)); }
EroareApi mesaj(std::string text) { return EroareApi{EroareApi::MesajServer{std::move(text)}}; }
EroareApi neasteptat() { return EroareApi{EroareApi::RaspunsNeasteptat{}}; }
EroareApi prea_mare(std::size_t limita) { return EroareApi{EroareApi::RaspunsPreaMare{limita}}; }

// "16 MiB"; a cap that is not whole MiB in bytes, with the Romanian "de"
// that numbers from 20 take.
std::string marime_text(std::size_t octeti) {
  constexpr std::size_t kMiB = std::size_t{1} << 20;
  if (octeti >= kMiB && octeti % kMiB == 0) return ::fmt::format("{} MiB", octeti / kMiB);
  // Worked cases: 16777216 gives "16 MiB"; 1500 (rest 0) gives "1500 de octeți"; 1515 (rest 15)
  // gives "1515 octeți"; 1520 gives "1520 de octeți"; 0 gives "0 de octeți".
  const std::size_t rest = octeti % 100;
  return ::fmt::format("{} {}octeți", octeti, rest == 0 || rest >= 20 ? "de " : "");
}

// Builds a multipart boundary of 32 hex digits from two 64-bit draws. The generator is per thread
// and seeded once, so uploads on different threads share no generator state.
std::string granita_noua() {
  static thread_local std::mt19937_64 gen{std::random_device{}()};
  return ::fmt::format("{:016x}{:016x}", gen(), gen());
}

// Puts a backslash before each backslash, double quote, CR and LF; all other bytes pass unchanged.
// For example, a"b.pdf becomes a\"b.pdf.
std::string nume_fisier_escapat(std::string_view nume) {
  std::string iesire;
  for (char c : nume) {
    if (c == '\\' || c == '"' || c == '\r' || c == '\n') iesire.push_back('\\');
    iesire.push_back(c);
  }
  return iesire;
}

}  // namespace

const std::string_view INTEROGARE_DOCUMENTE =
    "query DocumenteDeSemnat {\n"
    "            documenteDeSemnat {\n"
    "                id tip tipEticheta titlu copil scoala numar data fisier mime marime\n"
    "            }\n"
    "        }";

// std::visit needs an overload for every alternative of fel, so a new error kind fails to compile
// until it gets its text here.
std::string EroareApi::text() const {
  struct Vizitator {
    std::string operator()(const Transport& t) const {
      return "nu se poate ajunge la serverul ZULVO: " + t.text;
    }
    std::string operator()(const MesajServer& m) const { return m.text; }
    std::string operator()(const SesiuneExpirata&) const {
      return "sesiune expirată; autentificați-vă din nou";
    }
    std::string operator()(const RaspunsNeasteptat&) const {
      return "răspuns neașteptat de la server";
    }
    std::string operator()(const RaspunsPreaMare& p) const {
      return ::fmt::format("răspunsul serverului depășește {} și nu a fost primit",
                           marime_text(p.limita));
    }
    std::string operator()(const PaginaWeb& p) const {
      return ::fmt::format(
          "La {} nu răspunde API-ul ZULVO (am primit o pagină web, nu date). Verificați adresa "
          "serverului: pentru producție este {}, iar pe calculatorul de dezvoltare {} — nu "
          "adresa la care se deschide aplicația web.",
          p.adresa, kAdresaProductie, kAdresaDezvoltare);
    }
  };
  return std::visit(Vizitator{}, fel);
}

EroareApi EroareApi::din_transport(std::string descriere) {
  return EroareApi{Transport{std::move(descriere)}};
}

RezultatApi<ClientApi> ClientApi::nou(std::string_view server, OptiuniClient optiuni) {
  auto client = ClientHttp::nou(std::move(optiuni));
  while (!server.empty() && server.back() == '/') server.remove_suffix(1);
  return ClientApi{std::string(server), std::move(client)};
}

std::string ClientApi::adresa(std::string_view cale) const {
  while (!cale.empty() && cale.front() == '/') cale.remove_prefix(1);
  return baza + "/" + std::string(cale);
}

namespace {

// The whole body as one JSON value (invalid UTF-8 replaced by U+FFFD); a
// web page gives PaginaWeb with the client's `baza`.
RezultatApi<json> citeste_json(const RaspunsHttp& raspuns, const ClientApi& client) {
  // Order matters: an oversized reply reports the cap, and an unread body counts as unexpected,
  // before any parsing. Text that fails to parse and starts with '<' after whitespace is taken as
  // an HTML page, so the base address reached a web site instead of the API.
  if (raspuns.peste_limita) return std::unexpected(prea_mare(*raspuns.peste_limita));
  if (!raspuns.corp_citit) return std::unexpected(neasteptat());
  std::string text = utf8_cu_inlocuire(raspuns.corp_text());
  if (auto valoare = citire_json::parseaza<json>(text)) return std::move(*valoare);
  if (text::fara_spatii_la_inceput(text).starts_with('<'))
    return std::unexpected(EroareApi{EroareApi::PaginaWeb{client.baza}});
  return std::unexpected(neasteptat());
}

// A string, or the strings of an array joined with "; "; nothing otherwise.
std::optional<std::string> mesaj_din_json(const json& valoare) {
  if (valoare.is_string()) return valoare.get<std::string>();
  if (!valoare.is_array()) return std::nullopt;
  std::string unit;
  bool primul = true;
  // Non-string elements are skipped: ["a",1,"b"] gives "a; b". An array with no strings gives an
  // empty string, not nullopt, so the caller shows that empty message instead of its fallback.
  for (const auto& e : valoare) {
    if (!e.is_string()) continue;
    if (!primul) unit += "; ";
    unit += e.get<std::string>();
    primul = false;
  }
  return unit;
}

// Reads the reply of either log-in step.
RezultatApi<RezultatAutentificare> raspuns_autentificare(const RaspunsHttp& raspuns,
                                                         const ClientApi& client) {
  if (raspuns.status == 429) return std::unexpected(mesaj(std::string(kPrea_multe)));
  auto valoare = citeste_json(raspuns, client);
  // A body that isn't JSON fails here even for an error status, so the fallback text below applies
  // only to JSON replies without a usable message.
  if (!valoare) return std::unexpected(valoare.error());
  const json& v = *valoare;
  if (!status_reusit(raspuns.status)) {
    if (const json* m = membru(v, "message"))
      if (auto text = mesaj_din_json(*m)) return std::unexpected(mesaj(*text));
    return std::unexpected(mesaj("Autentificare eșuată"));
  }
  // Only a JSON boolean true asks for the code; a string "true" falls through to the token lookup.
  // The method defaults to "email".
  if (const json* cere = membru(v, "requires2FA"); cere && cere->is_boolean() && cere->get<bool>())
    return RezultatAutentificare{Necesita2FA{
        text_membru(v, "method").value_or("email"),
        text_membru(v, "message").value_or("Introduceți codul de verificare în doi pași.")}};

  std::string token;
  // The token comes from sessionToken.accessToken when that path exists, else from a top-level
  // "token" string. An accessToken that isn't a string makes the reply unexpected, with no
  // fallback to "token". A sessionToken without accessToken does fall back, and an empty token
  // string is accepted.
  const json* acces = v.is_object() ? &v : nullptr;
  if (acces) acces = membru(v, "sessionToken");
  if (acces) acces = membru(*acces, "accessToken");
  if (acces) {
    if (!acces->is_string()) return std::unexpected(neasteptat());
    token = acces->get<std::string>();
  } else if (auto t = text_membru(v, "token")) {
    token = *t;
  } else {
    return std::unexpected(neasteptat());
  }
  // Each account field is empty when absent: the id comes from "id" or else "_id", and the name
  // from "name" or else "numeprenume".
  Cont cont{primul_nevid(v, {"id", "_id"}), primul_nevid(v, {"name", "numeprenume"}),
            text_membru(v, "email").value_or(""), text_membru(v, "role").value_or(""),
            text_membru(v, "zulvo").value_or("")};
  return RezultatAutentificare{Autentificat{std::move(token), std::move(cont)}};
}

using RezultatHttp = std::expected<RaspunsHttp, EroareHttp>;

// Sends `cerere`; `gata` gets the reading of the reply (`citire`), which the
// caller runs where it wants the work done, off the transfer thread.
template <class T, class Citire>
void trimite_si_citeste(const ClientApi& c, CerereHttp cerere, Citire citire, Gata<T> gata) {
  // The reply and citire are moved into the reader handed to gata. A transport failure becomes a
  // Transport error, and citire is never called for it.
  c.client->trimite(std::move(cerere),
                    [citire = std::move(citire), gata = std::move(gata)](RezultatHttp r) mutable {
                      gata(CitireRaspuns<T>([citire = std::move(citire),
                                             r = std::move(r)]() mutable -> RezultatApi<T> {
                        if (!r) return std::unexpected(transport(r.error().text()));
                        return citire(*r);
                      }));
                    });
}

void pas_autentificare(const ClientApi& c, const char* cale, json corp,
                       Gata<RezultatAutentificare> gata) {
  CerereHttp cerere;
  cerere.metoda = "POST";
  cerere.adresa = c.adresa(cale);
  cerere.antete = {{"Content-Type", "application/json"}};
  cerere.corp = citire_json::scrie_fara_urme(corp);
  cerere.corp_secret = true;
  // Every status but 429 wants the body, since raspuns_autentificare reads messages and tokens
  // from it.
  cerere.vrea_corpul = [](long status) { return status != 429; };
  // [c] copies the client into the reader, so the reader no longer refers to the caller's object
  // when the reply arrives.
  trimite_si_citeste<RezultatAutentificare>(
      c, std::move(cerere),
      [c](const RaspunsHttp& raspuns) { return raspuns_autentificare(raspuns, c); },
      std::move(gata));
}

CerereHttp cerere_cu_token(const char* metoda, std::string adresa, const std::string& token) {
  CerereHttp cerere;
  cerere.metoda = metoda;
  cerere.adresa = std::move(adresa);
  cerere.antete = {{"Authorization", "Bearer " + token}};
  return cerere;
}

// One multipart part around the file, which is sent from its own buffer.
void incarca(const ClientApi& c, const std::string& token, std::string adresa,
             std::string_view nume_fisier, Octeti pdf, const char* text_esec, Gata<void> gata) {
  // Sends one form field named "fisier" of type application/pdf: the head goes in corp, the PDF in
  // fisier and the closing boundary in coada.
  std::string granita = granita_noua();
  CerereHttp cerere = cerere_cu_token("POST", std::move(adresa), token);
  cerere.antete.emplace_back("Content-Type", "multipart/form-data; boundary=" + granita);
  cerere.corp =
      "--" + granita + "\r\n" + "Content-Disposition: form-data; name=\"fisier\"; filename=\"" +
      nume_fisier_escapat(nume_fisier) + "\"\r\n" + "Content-Type: application/pdf\r\n\r\n";
  cerere.fisier = std::move(pdf);
  cerere.coada = "\r\n--" + granita + "--\r\n";
  // The body is read only for error statuses other than 401; success and an expired session are
  // decided by the status alone.
  cerere.vrea_corpul = [](long status) { return status != 401 && !status_reusit(status); };
  // Checks run in order: 401, then 2xx, then the size cap, then the body. An empty or unread body
  // gives text_esec (for example "încărcare eșuată"); any other body's text is shown as it is, not
  // parsed as JSON.
  auto citire = [text_esec](const RaspunsHttp& raspuns) -> RezultatApi<void> {
    if (raspuns.status == 401) return std::unexpected(EroareApi{EroareApi::SesiuneExpirata{}});
    if (status_reusit(raspuns.status)) return {};
    if (raspuns.peste_limita) return std::unexpected(prea_mare(*raspuns.peste_limita));
    std::string text = raspuns.corp_citit ? utf8_cu_inlocuire(raspuns.corp_text()) : std::string();
    if (text.empty()) return std::unexpected(mesaj(text_esec));
    return std::unexpected(mesaj(std::move(text)));
  };
  trimite_si_citeste<void>(c, std::move(cerere), std::move(citire), std::move(gata));
}

RezultatApi<json> citeste_interogarea(const RaspunsHttp& raspuns, const ClientApi& c) {
  if (raspuns.status == 401) return std::unexpected(EroareApi{EroareApi::SesiuneExpirata{}});
  auto valoare = citeste_json(raspuns, c);
  if (!valoare) return std::unexpected(valoare.error());
  // An errors array wins even when data is present. Its first message, or "eroare de la server",
  // is lowercased for ASCII letters only. If it then contains "unauthorized" or "neautentificat"
  // it becomes an expired session; anything else is shown as the server wrote it.
  if (const json* erori = membru(*valoare, "errors"); erori && erori->is_array()) {
    std::string text = "eroare de la server";
    if (!erori->empty())
      if (auto m = text_membru(erori->front(), "message")) text = *m;
    std::string mic = text;
    for (char& ch : mic)
      if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
    if (mic.find("unauthorized") != std::string::npos ||
        mic.find("neautentificat") != std::string::npos)
      return std::unexpected(EroareApi{EroareApi::SesiuneExpirata{}});
    return std::unexpected(mesaj(std::move(text)));
  }
  // A reply with neither errors nor data is unexpected. A null data is returned as null and fails
  // later in citeste_lista.
  const json* date = membru(*valoare, "data");
  if (!date) return std::unexpected(neasteptat());
  return *date;
}

// All or nothing: one element that citeste_document_server rejects fails the whole list.
RezultatApi<std::vector<DocumentServer>> citeste_lista(RezultatApi<json> date) {
  if (!date) return std::unexpected(date.error());
  const json* lista = membru(*date, "documenteDeSemnat");
  if (!lista || !lista->is_array()) return std::unexpected(neasteptat());
  std::vector<DocumentServer> documente;
  documente.reserve(lista->size());
  for (const auto& element : *lista) {
    auto d = citeste_document_server(element);
    if (!d) return std::unexpected(neasteptat());
    documente.push_back(std::move(*d));
  }
  return documente;
}

}  // namespace

void ClientApi::autentifica_la_server(std::string_view email, std::string_view parola,
                                      Gata<RezultatAutentificare> gata) const {
  pas_autentificare(*this, "v1/auth/ziri/login",
                    json{{"email", email}, {"keep", false}, {"password", parola}}, std::move(gata));
}

void ClientApi::verifica_codul(std::string_view email, std::string_view parola,
                               std::string_view cod, Gata<RezultatAutentificare> gata) const {
  pas_autentificare(*this, "v1/auth/ziri/verifica-2fa",
                    json{{"cod", cod}, {"email", email}, {"keep", false}, {"password", parola}},
                    std::move(gata));
}

namespace {

template <class T, class Citire>
void trimite_interogarea(const ClientApi& c, const std::string& token, std::string_view query,
                         const json& variables, Citire citire, Gata<T> gata) {
  // "query" before "variables", as the request is written.
  std::string corp = "{\"query\":" + corp_json(json(std::string(query))) +
                     ",\"variables\":" + corp_json(variables) + "}";
  CerereHttp cerere = cerere_cu_token("POST", c.adresa("graphql"), token);
  cerere.antete.emplace_back("Content-Type", "application/json");
  cerere.corp = std::move(corp);
  // A 401 body isn't requested; citeste_interogarea reports that status as an expired session
  // before reading anything.
  cerere.vrea_corpul = [](long status) { return status != 401; };
  trimite_si_citeste<T>(c, std::move(cerere), std::move(citire), std::move(gata));
}

}  // namespace

void ClientApi::interogheaza(const std::string& token, std::string_view query,
                             const json& variables, Gata<json> gata) const {
  trimite_interogarea<json>(
      *this, token, query, variables,
      [c = *this](const RaspunsHttp& raspuns) { return citeste_interogarea(raspuns, c); },
      std::move(gata));
}

void ClientApi::documente_de_semnat(const std::string& token,
                                    Gata<std::vector<DocumentServer>> gata) const {
  // Takes the fast path only when the status isn't 401, the body was within the cap and was read.
  // Whatever citeste_lista_simpla can't read goes to the general path, which also reports the
  // errors.
  auto citire =
      [c = *this](const RaspunsHttp& raspuns) -> RezultatApi<std::vector<DocumentServer>> {
    // A body the general reading would parse, in the plain form servers
    // write, is read without a value tree; the same records come out.
    if (raspuns.status != 401 && !raspuns.peste_limita && raspuns.corp_citit)
      if (auto lista = citeste_lista_simpla(raspuns.corp_text())) return std::move(*lista);
    return citeste_lista(citeste_interogarea(raspuns, c));
  };
  trimite_interogarea<std::vector<DocumentServer>>(
      *this, token, INTEROGARE_DOCUMENTE, json::object(), std::move(citire), std::move(gata));
}

void ClientApi::descarca_document(const std::string& token, std::string_view id,
                                  Gata<Octeti> gata) const {
  const std::string tinta = adresa("v1/semnaturi/document/" + segment_cale(id));
  CerereHttp cerere = cerere_cu_token("GET", tinta, token);
  // Only a 2xx body is read, so error statuses are described by code and phrase: 404 gives
  // "descărcare eșuată (404 <phrase>)", with {:03} padding the code to three digits.
  cerere.vrea_corpul = [](long status) { return status_reusit(status); };
  cerere.document = true;
  auto citire = [tinta](RaspunsHttp& raspuns) -> RezultatApi<Octeti> {
    if (raspuns.status == 401) return std::unexpected(EroareApi{EroareApi::SesiuneExpirata{}});
    if (!status_reusit(raspuns.status))
      return std::unexpected(mesaj(::fmt::format("descărcare eșuată ({:03} {})", raspuns.status,
                                                 fraza_status(raspuns.status))));
    if (raspuns.peste_limita) return std::unexpected(prea_mare(*raspuns.peste_limita));
    // A 2xx whose body wasn't read is reported as a transport error naming the URL kept in tinta.
    if (!raspuns.corp_citit)
      return std::unexpected(
          transport(::fmt::format("error decoding response body for url ({})", tinta)));
    // Moved out of the reply, which is why this reader takes the reply by non-const reference.
    return std::move(raspuns.corp);
  };
  trimite_si_citeste<Octeti>(*this, std::move(cerere), std::move(citire), std::move(gata));
}

// Same upload as trimite_scan; only the path and the failure text differ.
void ClientApi::incarca_semnat(const std::string& token, std::string_view id,
                               std::string_view nume_fisier, Octeti pdf, Gata<void> gata) const {
  incarca(*this, token, adresa("v1/semnaturi/document/" + segment_cale(id)), nume_fisier,
          std::move(pdf), "încărcare eșuată", std::move(gata));
}

void ClientApi::trimite_scan(const std::string& token, std::string_view cod_bucata,
                             std::string_view nume_fisier, Octeti pdf, Gata<void> gata) const {
  incarca(*this, token, adresa("v1/scanuri/document/" + segment_cale(cod_bucata)), nume_fisier,
          std::move(pdf), "trimitere eșuată", std::move(gata));
}

}  // namespace ziri::api
