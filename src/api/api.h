#pragma once
// The program's only client of the institution's server API, and the records
// the server's replies are read into. Stateless: a ClientApi lives for one
// command call.

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "octeti/octeti.h"
#include "text/text.h"

namespace ziri::api {

using Json = nlohmann::ordered_json;

// The logged-in account, kept by the core as the JSON text of the setting `cont`.
struct Cont {
  std::string id;
  std::string nume;
  std::string email;
  std::string rol;
  std::string institutie;

  bool operator==(const Cont&) const = default;

  // {"id":..,"nume":..,"email":..,"rol":..,"institutie":..} in that order.
  Json serialize() const;
  // Reads the stored text back. Refuses a duplicate or missing field, a value
  // that is not a string, trailing text; accepts the five-string array form and
  // skips unknown keys. The error is the reader's description, never shown.
  static std::expected<Cont, std::string> deserialize(std::string_view text);
};

struct Necesita2FA {
  std::string metoda;
  std::string mesaj;
};

struct Autentificat {
  std::string token;
  Cont cont;
};

// The result of one log-in step; written only, never read back.
struct RezultatAutentificare {
  std::variant<Necesita2FA, Autentificat> valoare;

  // {"fel":"Necesita2FA","metoda":..,"mesaj":..} or {"fel":"Autentificat","token":..,"cont":{..}}
  Json serialize() const;
};

// The server's errors; text() is the exact display text.
struct EroareApi {
  struct Transport {
    std::string text;  // "error sending request for url (...)" and the like
  };
  struct MesajServer {
    std::string text;
  };
  struct SesiuneExpirata {};
  struct RaspunsNeasteptat {};
  struct PaginaWeb {
    std::string adresa;  // the client's `baza`
  };
  // The reply body passed the client's cap, or announced a length past it,
  // and was dropped unread.
  struct RaspunsPreaMare {
    std::size_t limita;  // bytes
  };
  std::variant<Transport, MesajServer, SesiuneExpirata, RaspunsNeasteptat, PaginaWeb,
               RaspunsPreaMare>
      fel;

  std::string text() const;
  bool sesiune_expirata() const { return std::holds_alternative<SesiuneExpirata>(fel); }
  // `descriere` is the HTTP client's one-line text of the failure.
  static EroareApi din_transport(std::string descriere);
};

template <class T>
using RezultatApi = std::expected<T, EroareApi>;

// Addresses quoted in the web-page error text.
inline constexpr std::string_view kAdresaProductie = "https://api.zulvo.ro";
inline constexpr std::string_view kAdresaDezvoltare = "http://localhost:3300";

// What a test may change about the HTTP client; the program uses the defaults.
struct OptiuniClient {
  std::chrono::milliseconds termen{std::chrono::seconds(90)};
  // PEM roots used in place of the built-in list.
  std::optional<std::string> radacini_pem;
  // Reply bodies are cut off beyond these, while they arrive, and one that
  // announces a longer length is refused at its head: a document download,
  // and every other reply.
  std::size_t limita_document = std::size_t{256} << 20;
  std::size_t limita_raspuns = std::size_t{16} << 20;
  // A fixed receive buffer for each connection (the system's otherwise, which
  // grows to megabytes): for tests that count how much reached the client.
  std::optional<int> tampon_primire;
};

// A reply as the requests judge it. `corp` is filled only when the request
// chose to read it; `corp_citit` is false when reading it broke off, and
// `peste_limita` then holds the cap when that was the reason.
struct RaspunsHttp {
  long status = 0;
  Octeti corp;  // as it arrived: a document is handed on as it is
  bool corp_citit = false;
  std::optional<std::size_t> peste_limita;

  // The body's bytes seen as text, for the replies that are JSON or a message.
  std::string_view corp_text() const {
    return {reinterpret_cast<const char*>(corp.data()), corp.size()};
  }
};

class ClientHttp;

// One document as the server lists it.
struct DocumentServer {
  std::string id;
  std::string tip;
  std::string tip_eticheta;
  std::string titlu;
  std::string copil;
  std::string scoala;
  std::optional<std::string> numar;
  std::optional<std::string> data;
  std::string fisier;
  std::string mime;
  std::int64_t marime = 0;

  bool operator==(const DocumentServer&) const = default;
};

// The query of the document list, 165 bytes.
extern const std::string_view INTEROGARE_DOCUMENTE;

// The reading of a reply that has arrived: run it once, on the thread that
// should do that work (parsing a large reply is not for the transfer thread).
template <class T>
using CitireRaspuns = std::move_only_function<RezultatApi<T>()>;
// Called once per request with the reading of its reply: at once when the
// request is refused before it is sent, otherwise on the program's transfer
// thread, which must never be made to wait.
template <class T>
using Gata = std::move_only_function<void(CitireRaspuns<T>)>;

// Each request returns at once and hands the reply to `gata`, once it (and,
// where read, its body) has arrived or the 90-second deadline has passed.
// Requests share the program's connections and may overlap.
struct ClientApi {
  std::string baza;  // the address with every trailing '/' removed
  std::shared_ptr<ClientHttp> client;

  // Fails only when the HTTP client cannot be built; the address is judged
  // when a request is sent.
  static RezultatApi<ClientApi> nou(std::string_view server, OptiuniClient optiuni = {});
  // baza + "/" + `cale` without its leading '/'.
  std::string adresa(std::string_view cale) const;

  // The password and the code are copied only into the request's body, which
  // is wiped once sent; nothing else of the request keeps them.
  void autentifica_la_server(std::string_view email, std::string_view parola,
                             Gata<RezultatAutentificare> gata) const;
  void verifica_codul(std::string_view email, std::string_view parola, std::string_view cod,
                      Gata<RezultatAutentificare> gata) const;
  // The value of the reply's "data"; GraphQL errors mentioning an
  // unauthorised session are SesiuneExpirata.
  void interogheaza(const std::string& token, std::string_view query,
                    const nlohmann::json& variables, Gata<nlohmann::json> gata) const;
  void documente_de_semnat(const std::string& token, Gata<std::vector<DocumentServer>> gata) const;
  // The id and the piece code go into the path as one percent-encoded segment.
  // The downloaded body is the transfer's own buffer, handed on; an upload
  // sends `pdf` where it lies, so pass it with std::move.
  void descarca_document(const std::string& token, std::string_view id, Gata<Octeti> gata) const;
  void incarca_semnat(const std::string& token, std::string_view id, std::string_view nume_fisier,
                      Octeti pdf, Gata<void> gata) const;
  void trimite_scan(const std::string& token, std::string_view cod_bucata,
                    std::string_view nume_fisier, Octeti pdf, Gata<void> gata) const;
};

// One element of the document list; nothing when it is refused.
std::optional<DocumentServer> citeste_document_server(const nlohmann::json& element);
// The list reply in its plain form, {"data":{"documenteDeSemnat":[...]}}
// with plain elements (see citire_json), read straight into records: the
// same records the general reading gives. Nothing for any other text,
// which the general reading then judges.
std::optional<std::vector<DocumentServer>> citeste_lista_simpla(std::string_view text);

// Text helpers shared with the development server and the tests.
using text::utf8_cu_inlocuire;
std::string fraza_status(long status);  // "Not Found", or "<unknown status code>"
std::string segment_cale(std::string_view valoare);

}  // namespace ziri::api
