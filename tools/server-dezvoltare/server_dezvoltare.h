#pragma once
// The development server: answers the requests of the server API on
// loopback with a seeded set of documents, for development and for the tests.
// Test hooks: the two-step switch, scripted replies (also stalled or cut
// bodies), a record of every request and of every uploaded file.

#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace ziri::server_dezvoltare {

using nlohmann::json;

inline constexpr const char* kEmail = "parinte@exemplu.ro";
inline constexpr const char* kParola = "parola-dezvoltare";
inline constexpr const char* kCod = "123456";

struct CerereInregistrata {
  std::string metoda;
  std::string tinta;                               // the path and query exactly as sent
  std::multimap<std::string, std::string> antete;  // names in lower case
  std::string corp;

  std::optional<std::string> antet(const std::string& nume_mic) const;
};

struct FisierPrimit {
  std::string tinta;
  std::string camp;         // the part's name
  std::string nume_fisier;  // unescaped
  std::string tip;
  std::string continut;
};

// A reply that replaces the server's own for one method and path.
struct RaspunsProgramat {
  int status = 200;
  std::string corp;
  std::string tip = "application/json";
  enum class Final { intreg, blocat, taiat };
  // blocat: the head and the first `trimise` bytes go out, then nothing until
  // the server stops; taiat: the connection is closed after them.
  Final final_ = Final::intreg;
  std::size_t trimise = 0;
  std::vector<std::pair<std::string, std::string>> antete;
};

struct OptiuniServer {
  std::string gazda = "127.0.0.1";
  int port = 0;  // 0: chosen by the system
  // PEM files: with both set the server speaks TLS.
  std::optional<std::string> certificat;
  std::optional<std::string> cheie;
  bool jurnal = false;            // one line per request on stderr
  std::size_t umplutura_pdf = 0;  // bytes every served PDF carries besides its page
};

class ServerDezvoltare {
 public:
  explicit ServerDezvoltare(OptiuniServer optiuni = {});
  ~ServerDezvoltare();  // stops and waits for the threads
  ServerDezvoltare(const ServerDezvoltare&) = delete;
  ServerDezvoltare& operator=(const ServerDezvoltare&) = delete;

  // Binds and serves on a thread of its own; false when the port is taken.
  bool porneste();
  // Binds and serves on the calling thread until `opreste`.
  bool ruleaza();
  void opreste();
  int port() const { return port_; }
  std::string adresa() const;  // "http://127.0.0.1:<port>"

  void cere_codul(bool da);
  void expira_sesiunile();
  // The elements the document list answers, as written (any JSON).
  void seteaza_documente(std::vector<json> documente);
  void programeaza(const std::string& metoda, const std::string& cale, RaspunsProgramat r);
  void sterge_programarile();

  std::vector<CerereInregistrata> cereri() const;
  std::vector<FisierPrimit> fisiere() const;
  void uita_cererile();

  // Documents with 24-digit hexadecimal ids, titles and children of their own.
  static std::vector<json> documente_initiale();
  static std::vector<json> documente_generate(std::size_t numar);
  // A small valid one-page PDF that names the document; `umplutura` bytes
  // more in a stream no page uses, for large documents.
  static std::string pdf_pentru(const std::string& id, std::size_t umplutura = 0);

  struct Impl;

 private:
  bool leaga();
  std::unique_ptr<Impl> impl_;
  int port_ = 0;
};

}  // namespace ziri::server_dezvoltare
