#pragma once
// The HTTP client behind ClientApi (libcurl), internal to this folder.

#include <functional>
#include <mutex>
#include <utility>

#include "api/api.h"

namespace ziri::api {

struct CerereHttp {
  const char* metoda = "GET";
  std::string adresa;
  std::vector<std::pair<std::string, std::string>> antete;
  std::string corp;
  bool corp_secret = false;  // wiped once sent (it holds a password)
  bool document = false;     // a document download: the larger body cap applies
  // Asked once the final reply head is in: whether the body is wanted. When
  // it is not, the transfer ends there, without waiting for the body.
  std::function<bool(long status)> vrea_corpul = [](long) { return true; };
};

class ClientHttp {
 public:
  static std::expected<std::shared_ptr<ClientHttp>, std::string> nou(OptiuniClient optiuni);
  ~ClientHttp();
  ClientHttp(const ClientHttp&) = delete;
  ClientHttp& operator=(const ClientHttp&) = delete;

  // A failure to send or to get the reply head is the Transport text; a
  // body that breaks off leaves `corp_citit` false.
  std::expected<RaspunsHttp, std::string> trimite(CerereHttp cerere);

 private:
  explicit ClientHttp(OptiuniClient optiuni, void* curl);
  OptiuniClient optiuni_;
  void* curl_;  // one easy handle: its connection cache is the client's pool
  std::mutex mutex_;
};

}  // namespace ziri::api
