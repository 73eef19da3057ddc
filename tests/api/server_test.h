#pragma once
// A development server on a port the system picks, for one test.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "api/api.h"
#include "asteptare.h"
#include "server_dezvoltare.h"

namespace ziri::teste {

namespace sd = ziri::server_dezvoltare;

// The display text of an error, or the JSON of a value, so one table column
// can hold either.
inline std::string ca_json(const std::vector<api::DocumentServer>& lista) {
  nlohmann::ordered_json a = nlohmann::ordered_json::array();
  auto optional = [](const std::optional<std::string>& v) {
    return v ? nlohmann::ordered_json(*v) : nlohmann::ordered_json(nullptr);
  };
  for (const auto& d : lista)
    a.push_back({{"id", d.id},
                 {"tip", d.tip},
                 {"tipEticheta", d.tip_eticheta},
                 {"titlu", d.titlu},
                 {"copil", d.copil},
                 {"scoala", d.scoala},
                 {"numar", optional(d.numar)},
                 {"data", optional(d.data)},
                 {"fisier", d.fisier},
                 {"mime", d.mime},
                 {"marime", d.marime}});
  return a.dump();
}

inline sd::RaspunsProgramat raspuns(
    int status, std::string corp, std::string tip = "application/json",
    sd::RaspunsProgramat::Final final_ = sd::RaspunsProgramat::Final::intreg,
    std::size_t trimise = 0) {
  sd::RaspunsProgramat r;
  r.status = status;
  r.corp = std::move(corp);
  r.tip = std::move(tip);
  r.final_ = final_;
  r.trimise = trimise;
  return r;
}

// A text's bytes as a document body.
inline Octeti octeti(std::string_view text) { return Octeti(text.begin(), text.end()); }
inline std::string text_din(const Octeti& o) { return std::string(o.begin(), o.end()); }

template <class T>
std::string afiseaza(const api::RezultatApi<T>& r) {
  if (!r) return "eroare: " + r.error().text();
  if constexpr (std::is_same_v<T, void>)
    return "ok";
  else if constexpr (std::is_same_v<T, Octeti>)
    return "octeti: " + text_din(*r);
  else if constexpr (requires { r->serialize(); })
    return r->serialize().dump();
  else if constexpr (std::is_same_v<T, std::vector<api::DocumentServer>>)
    return ca_json(*r);
  else
    return r->dump();
}

// A listening socket on a loopback port the system picks, for servers a test
// writes by hand (or none: connections then wait in the backlog unanswered).
class PortAscultat {
 public:
  PortAscultat() {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    listen(fd_, 8);
    socklen_t n = sizeof a;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &n);
    port_ = ntohs(a.sin_port);
  }
  ~PortAscultat() { close(fd_); }
  PortAscultat(const PortAscultat&) = delete;
  PortAscultat& operator=(const PortAscultat&) = delete;
  int fd() const { return fd_; }
  std::string adresa() const { return "http://127.0.0.1:" + std::to_string(port_); }

 private:
  int fd_ = -1;
  int port_ = 0;
};

class CuServer : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("no_proxy", "127.0.0.1,localhost",
           1);  // a proxy from the environment must not catch loopback
    ASSERT_TRUE(server.porneste());
  }

  api::ClientApi client(std::string baza = "", api::OptiuniClient optiuni = {}) {
    auto c = api::ClientApi::nou(baza.empty() ? server.adresa() : baza, std::move(optiuni));
    EXPECT_TRUE(c.has_value());
    return *c;
  }

  std::string token() {
    auto r = api::teste::autentifica_la_server(client(), sd::kEmail, sd::kParola);
    EXPECT_TRUE(r.has_value());
    return std::get<api::Autentificat>(r->valoare).token;
  }

  sd::ServerDezvoltare server;
};

}  // namespace ziri::teste
