#pragma once
// The HTTP client behind ClientApi (libcurl), internal to this folder.

#include <functional>
#include <memory>
#include <utility>
#include <variant>

#include "api/api.h"

namespace ziri::api {

struct CerereHttp {
  const char* metoda = "GET";
  std::string adresa;
  std::vector<std::pair<std::string, std::string>> antete;
  std::string corp;
  // An upload's file and what follows it: the body is `corp`, `fisier`,
  // `coada`, read from where they lie, never joined into one buffer.
  Octeti fisier;
  std::string coada;
  bool corp_secret = false;  // wiped once sent (it holds a password)
  bool document = false;     // a document download: the larger body cap applies
  // Asked once the final reply head is in: whether the body is wanted. When
  // it is not, the transfer ends there, without waiting for the body.
  std::function<bool(long status)> vrea_corpul = [](long) { return true; };
};

// A request that got no reply head: refused before sending, not sent, or a
// redirect that could not be followed. `adresa` is the request's address as
// the client normalised it (empty when it could not be read).
struct EroareHttp {
  struct Constructie {};  // "builder error"
  struct Trimitere {};    // "error sending request"
  struct Redirectare {};  // "error following redirect"
  std::variant<Constructie, Trimitere, Redirectare> fel;
  std::string adresa;

  // "error sending request for url (https://...)" and the like.
  std::string text() const;
};

// Requests go out on the program's one transfer thread, which waits for all
// of them at once; a client only holds its options.
class ClientHttp {
 public:
  using Gata = std::move_only_function<void(std::expected<RaspunsHttp, EroareHttp>)>;

  static std::shared_ptr<ClientHttp> nou(OptiuniClient optiuni);
  ClientHttp(const ClientHttp&) = delete;
  ClientHttp& operator=(const ClientHttp&) = delete;

  // A failure to send or to get the reply head is an EroareHttp; a body
  // that breaks off leaves `corp_citit` false. `gata` is called once:
  // at once for a request refused before sending, else on the transfer
  // thread, where it must not wait for another request.
  void trimite(CerereHttp cerere, Gata gata);

 private:
  explicit ClientHttp(OptiuniClient optiuni);
  std::shared_ptr<const OptiuniClient> optiuni_;  // shared with the requests in flight
};

}  // namespace ziri::api
