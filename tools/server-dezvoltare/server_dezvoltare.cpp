/*
 * A development server on cpp-httplib, plain or TLS, that answers the client's API. Every request
 * goes through one handler that records it, then either replays a reply scheduled for its method
 * and path or routes it to the built-in endpoints: login with an optional second code, the GraphQL
 * document list, PDF downloads, multipart uploads and redirect helpers. All mutable state lives in
 * Impl under one mutex, so tests on other threads can schedule replies, read records and expire
 * sessions while it runs. porneste binds and then listens on a background thread, and opreste
 * wakes held replies and stops the server.
 */
#include "server_dezvoltare.h"

#include <fmt/format.h>
#include <httplib.h>

#include <condition_variable>
#include <cstdio>
#include <random>
#include <set>
#include <thread>

namespace ziri::server_dezvoltare {

namespace {

// cpp-httplib parses multipart bodies itself and then keeps no raw body; the
// server renames the type before routing so the record keeps every byte.
constexpr const char* kTipOriginal = "X-Ziri-Tip-Original";

// Lower-cases ASCII letters only; other bytes pass unchanged. Header names go through it so that
// antet finds them whatever case the client sent.
std::string mic(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// For example, "a%2Fb" gives "a/b". A '%' with fewer than two characters after it, or with a
// character that is not a hex digit, gives nothing. '+' is left as it is.
std::optional<std::string> decodeaza_procente(std::string_view s) {
  std::string iesire;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '%') {
      iesire.push_back(s[i]);
      continue;
    }
    if (i + 2 >= s.size()) return std::nullopt;
    auto hex = [](char c) -> int {
      if (c >= '0' && c <= '9') return c - '0';
      if (c >= 'a' && c <= 'f') return c - 'a' + 10;
      if (c >= 'A' && c <= 'F') return c - 'A' + 10;
      return -1;
    };
    int a = hex(s[i + 1]), b = hex(s[i + 2]);
    if (a < 0 || b < 0) return std::nullopt;
    iesire.push_back(static_cast<char>(a * 16 + b));
    i += 2;
  }
  return iesire;
}

// The one part of an upload, read strictly as the client writes it.
std::optional<FisierPrimit> citeste_multipart(const std::string& tip, const std::string& corp) {
  // The boundary is everything after the prefix. A quoted boundary or any further parameter
  // therefore makes the delimiters below miss, and the body is refused.
  const std::string prefix = "multipart/form-data; boundary=";
  if (!tip.starts_with(prefix)) return std::nullopt;
  std::string granita = tip.substr(prefix.size());
  std::string inceput = "--" + granita + "\r\n";
  std::string sfarsit = "\r\n--" + granita + "--\r\n";
  if (granita.empty() || !corp.starts_with(inceput) || !corp.ends_with(sfarsit))
    return std::nullopt;
  auto capete = corp.find("\r\n\r\n", inceput.size());
  // The blank line that ends the headers must come before the closing delimiter. When the two
  // touch, the file is empty.
  if (capete == std::string::npos || capete + 4 > corp.size() - sfarsit.size()) return std::nullopt;
  FisierPrimit f;
  f.continut = corp.substr(capete + 4, corp.size() - sfarsit.size() - capete - 4);
  // Header lines; the file name may hold escaped CR and LF, so the lines are
  // split only at CR LF not preceded by a backslash.
  std::string antete = corp.substr(inceput.size(), capete - inceput.size());
  std::vector<std::string> linii;
  std::string linie;
  // A backslash takes the next character with it, so an escaped CR never starts a line break. A
  // lone backslash at the very end falls through to the plain branch.
  for (std::size_t i = 0; i < antete.size(); ++i) {
    if (antete[i] == '\\' && i + 1 < antete.size()) {
      linie.push_back(antete[i]);
      linie.push_back(antete[++i]);
      continue;
    }
    if (antete.compare(i, 2, "\r\n") == 0) {
      linii.push_back(linie);
      linie.clear();
      ++i;
      continue;
    }
    linie.push_back(antete[i]);
  }
  linii.push_back(linie);
  // Exactly two header lines are accepted: the disposition first, then a PDF content type written
  // exactly as shown.
  if (linii.size() != 2) return std::nullopt;
  const std::string dispozitie = "Content-Disposition: form-data; name=\"";
  if (!linii[0].starts_with(dispozitie) || linii[1] != "Content-Type: application/pdf")
    return std::nullopt;
  f.tip = "application/pdf";
  std::string rest = linii[0].substr(dispozitie.size());
  auto ghilimea = rest.find('"');
  if (ghilimea == std::string::npos) return std::nullopt;
  f.camp = rest.substr(0, ghilimea);
  rest = rest.substr(ghilimea + 1);
  if (!rest.starts_with("; filename=\"") || !rest.ends_with("\"")) return std::nullopt;
  // 12 is the length of "; filename=\"", and 13 also drops the closing quote, which leaves just
  // the escaped name.
  rest = rest.substr(12, rest.size() - 13);
  // Escapes are undone by keeping the character after each backslash. An unescaped quote means the
  // name did not end where expected.
  for (std::size_t i = 0; i < rest.size(); ++i) {
    if (rest[i] == '\\' && i + 1 < rest.size()) {
      f.nume_fisier.push_back(rest[++i]);
      continue;
    }
    if (rest[i] == '"') return std::nullopt;
    f.nume_fisier.push_back(rest[i]);
  }
  return f;
}

// Two hex digits per byte, so 24 bytes give a 48-character token. The generator is per thread
// because handlers run on several threads.
std::string hex_aleator(std::size_t octeti) {
  static thread_local std::mt19937_64 gen{std::random_device{}()};
  std::string s;
  for (std::size_t i = 0; i < octeti; ++i) s += fmt::format("{:02x}", gen() & 0xff);
  return s;
}

}  // namespace

// nume_mic must already be lower case, because trateaza stores every key through mic.
std::optional<std::string> CerereInregistrata::antet(const std::string& nume_mic) const {
  auto it = antete.find(nume_mic);
  if (it == antete.end()) return std::nullopt;
  return it->second;
}

// Shared by the handler threads and the public methods. Every field from oprit to fisiere is read
// or changed under mutex.
struct ServerDezvoltare::Impl {
  OptiuniServer optiuni;
  std::unique_ptr<httplib::Server> server;
  std::thread fir;

  mutable std::mutex mutex;
  std::condition_variable oprire;
  bool oprit = false;
  bool cere_cod = false;
  std::set<std::string> tokenuri;
  std::vector<json> documente = documente_initiale();
  std::map<std::pair<std::string, std::string>, RaspunsProgramat> programari;
  std::vector<CerereInregistrata> cereri;
  std::vector<FisierPrimit> fisiere;

  // Needs "Bearer " (7 characters) followed by a token issued by sesiune_noua and not cleared
  // since by expira_sesiunile.
  bool autorizat(const httplib::Request& req) {
    std::string antet = req.get_header_value("Authorization");
    if (!antet.starts_with("Bearer ")) return false;
    std::lock_guard b(mutex);
    return tokenuri.contains(antet.substr(7));
  }

  void json_raspuns(httplib::Response& res, int status, const json& corp) {
    res.status = status;
    res.set_content(corp.dump(), "application/json");
  }

  // Only the token varies; the rest of the profile is fixed. The token stays valid until the
  // sessions are expired.
  void sesiune_noua(httplib::Response& res) {
    std::string token = hex_aleator(24);
    {
      std::lock_guard b(mutex);
      tokenuri.insert(token);
    }
    json_raspuns(res, 200,
                 {{"sessionToken", {{"accessToken", token}}},
                  {"id", "65a1f0c2b3d4e5f607182930"},
                  {"name", "Maria Ionescu"},
                  {"email", kEmail},
                  {"role", "parinte"},
                  {"zulvo", "Școala Gimnazială nr. 5"}});
  }

  void autentificare(const httplib::Request& req, httplib::Response& res, bool cu_cod) {
    // Parsing without exceptions yields a discarded value on bad JSON. That value is not an
    // object, so every field reads empty and the login fails with 401.
    json corp = json::parse(req.body, nullptr, false);
    auto text = [&](const char* cheie) -> std::string {
      if (!corp.is_object() || !corp.contains(cheie) || !corp[cheie].is_string()) return {};
      return corp[cheie].get<std::string>();
    };
    if (text("email") != kEmail || text("password") != kParola)
      return json_raspuns(res, 401, {{"message", "E-mail sau parolă greșită."}});
    bool cere;
    {
      std::lock_guard b(mutex);
      cere = cere_cod;
    }
    // The verification step checks the email and password again as well as the code. It issues a
    // session whether or not the code is currently required.
    if (cu_cod) {
      if (text("cod") != kCod)
        return json_raspuns(res, 401, {{"message", "Cod de verificare greșit."}});
      return sesiune_noua(res);
    }
    // When the code is required, the first step answers 200 without a token, and the client must
    // then call the verification route.
    if (cere)
      return json_raspuns(res, 200,
                          {{"requires2FA", true},
                           {"method", "email"},
                           {"message", "Am trimis un cod de verificare pe e-mail."}});
    sesiune_noua(res);
  }

  // The segment after `prefix` in the raw target, decoded; nothing when the
  // target is not prefix + one segment.
  static std::optional<std::string> segment(const httplib::Request& req, std::string_view prefix) {
    // Decoding comes after the slash test, so ".../document/a%2Fb" gives "a/b" while
    // ".../document/a/b" is refused. An empty segment gives "", and any query is dropped first.
    std::string_view tinta = req.target;
    tinta = tinta.substr(0, tinta.find('?'));
    if (!tinta.starts_with(prefix)) return std::nullopt;
    tinta.remove_prefix(prefix.size());
    if (tinta.find('/') != std::string_view::npos) return std::nullopt;
    return decodeaza_procente(tinta);
  }

  // intreg sends the whole body. Otherwise the declared length is the full body, but only the
  // first trimise bytes are written, and returning false makes httplib abandon the reply, leaving
  // the client with a short body.
  void programat(const RaspunsProgramat& p, httplib::Response& res) {
    res.status = p.status;
    for (const auto& [n, v] : p.antete) res.set_header(n, v);
    if (p.final_ == RaspunsProgramat::Final::intreg) {
      res.set_content(p.corp, p.tip);
      return;
    }
    auto corp = std::make_shared<std::string>(p.corp);
    res.set_content_provider(
        corp->size(), p.tip,
        [this, corp, trimise = p.trimise, blocat = p.final_ == RaspunsProgramat::Final::blocat](
            std::size_t offset, std::size_t, httplib::DataSink& sink) {
          if (offset == 0 && trimise > 0) sink.write(corp->data(), std::min(trimise, corp->size()));
          // In blocat mode the sending thread waits until opreste sets oprit, which holds the
          // connection open until the server stops.
          if (blocat) {
            std::unique_lock b(mutex);
            oprire.wait(b, [this] { return oprit; });
          }
          return false;
        });
  }

  void trateaza(const httplib::Request& req, httplib::Response& res) {
    // The record keeps the raw target and body. The renamed type header is not kept under its own
    // name, and its value is put back as content-type.
    CerereInregistrata c{req.method, req.target, {}, req.body};
    for (const auto& [n, v] : req.headers)
      if (n != kTipOriginal) c.antete.emplace(mic(n), v);
    if (req.has_header(kTipOriginal)) {
      c.antete.erase("content-type");
      c.antete.emplace("content-type", req.get_header_value(kTipOriginal));
    }
    std::optional<RaspunsProgramat> p;
    {
      std::lock_guard b(mutex);
      cereri.push_back(c);
      // The lookup uses req.path, so a scheduled reply matches any query string. Recording and
      // lookup happen under one lock.
      auto it = programari.find({req.method, req.path});
      if (it != programari.end()) p = it->second;
    }
    if (optiuni.jurnal) std::fprintf(stderr, "%s %s\n", req.method.c_str(), req.target.c_str());
    if (p) return programat(*p, res);
    ruta(req, res, c);
  }

  void ruta(const httplib::Request& req, httplib::Response& res, const CerereInregistrata& c) {
    const std::string& cale = req.path;
    // /redirect/<n>/<rest>: n redirects in a row, then <rest>; 307 unless
    // the prefix names the status: /redirect301/ ... /redirect308/.
    // /spre-localhost[<status>]/<rest>: one redirect to the same port under
    // the name localhost, another host for the client.
    auto cu_status = [&](std::string_view prefix) -> std::optional<std::pair<int, std::size_t>> {
      if (!cale.starts_with(prefix)) return std::nullopt;
      std::size_t i = prefix.size();
      int status = 307;
      // A status is read only when at least three characters follow and the first is '3'.
      // "/redirect301/..." gives 301 and moves past the digits, while "/redirect/..." keeps 307.
      if (i + 3 <= cale.size() && cale[i] == '3') {
        status = std::atoi(cale.substr(i, 3).c_str());
        i += 3;
      }
      if (i >= cale.size() || cale[i] != '/') return std::nullopt;
      return std::pair{status, i + 1};
    };
    if (auto r = cu_status("/redirect")) {
      const auto [status, inceput] = *r;
      // For example, "/redirect/3/v1/x" has inceput 10, n 3 and rest "/v1/x", so Location is
      // "/redirect/2/v1/x"; at n 1 it is "/v1/x". No rest gives "/", and an n that is not a number
      // reads as 0 and goes straight to rest.
      std::size_t capat = cale.find('/', inceput);
      int n = std::atoi(cale.substr(inceput, capat - inceput).c_str());
      std::string rest = capat == std::string::npos ? "/" : cale.substr(capat);
      res.status = status;
      res.set_header(
          "Location",
          n > 1 ? fmt::format("{}/{}{}", cale.substr(0, inceput - 1), n - 1, rest) : rest);
      return;
    }
    if (auto r = cu_status("/spre-localhost")) {
      res.status = r->first;
      res.set_header("Location", fmt::format("http://localhost:{}{}", req.local_port,
                                             cale.substr(r->second - 1)));
      return;
    }
    if (req.method == "POST" && cale == "/v1/auth/ziri/login")
      return autentificare(req, res, false);
    if (req.method == "POST" && cale == "/v1/auth/ziri/verifica-2fa")
      return autentificare(req, res, true);

    // Only these paths need a session; login, redirects and unknown paths do not.
    bool e_api = cale == "/graphql" || cale.starts_with("/v1/semnaturi/document/") ||
                 cale.starts_with("/v1/scanuri/document/");
    if (e_api && !autorizat(req)) return json_raspuns(res, 401, {{"message", "Unauthorized"}});

    // The query is not parsed. Any text containing documenteDeSemnat returns the whole list, and
    // anything else gets a 400.
    if (req.method == "POST" && cale == "/graphql") {
      json corp = json::parse(req.body, nullptr, false);
      if (!corp.is_object() || !corp.contains("query") || !corp["query"].is_string() ||
          corp["query"].get<std::string>().find("documenteDeSemnat") == std::string::npos)
        return json_raspuns(res, 400, {{"errors", {{{"message", "interogare necunoscută"}}}}});
      // Written element by element: a list of 20,000 is not copied into a
      // reply tree first, so a benchmark of the sync measures the program.
      std::string text = R"({"data":{"documenteDeSemnat":[)";
      {
        std::lock_guard b(mutex);
        for (std::size_t i = 0; i < documente.size(); ++i) {
          if (i > 0) text += ',';
          text += documente[i].dump();
        }
      }
      text += "]}}";
      res.status = 200;
      res.set_content(text, "application/json");
      return;
    }
    // GET serves the PDF only for an id in the current list, padded by umplutura_pdf. Any other
    // method on this path is treated as an upload.
    if (auto id = segment(req, "/v1/semnaturi/document/")) {
      if (req.method == "GET") {
        bool exista = false;
        {
          std::lock_guard b(mutex);
          for (const auto& d : documente)
            if (d.is_object() && d.value("id", json()) == *id) exista = true;
        }
        if (!exista) return json_raspuns(res, 404, {{"message", "Documentul nu există."}});
        res.status = 200;
        res.set_content(pdf_pentru(*id, optiuni.umplutura_pdf), "application/pdf");
        return;
      }
      return incarcare(res, c);
    }
    // Scans accept only POST; other methods fall through to the HTML 404.
    if (req.method == "POST" && segment(req, "/v1/scanuri/document/")) return incarcare(res, c);
    res.status = 404;
    res.set_content("<!doctype html><html><body><h1>404</h1></body></html>", "text/html");
  }

  // The upload is kept only if citeste_multipart accepts it. Its target is stored with it, so a
  // test can tell which route received it.
  void incarcare(httplib::Response& res, const CerereInregistrata& c) {
    auto fisier = citeste_multipart(c.antet("content-type").value_or(""), c.corp);
    if (!fisier) return json_raspuns(res, 400, {{"message", "cerere multipart invalidă"}});
    fisier->tinta = c.tinta;
    {
      std::lock_guard b(mutex);
      fisiere.push_back(std::move(*fisier));
    }
    json_raspuns(res, 200, {{"ok", true}});
  }
};

// TLS is used only when both a certificate and a key are set; otherwise the server is plain HTTP.
ServerDezvoltare::ServerDezvoltare(OptiuniServer optiuni) : impl_(std::make_unique<Impl>()) {
  impl_->optiuni = std::move(optiuni);
  if (impl_->optiuni.certificat && impl_->optiuni.cheie)
    impl_->server = std::make_unique<httplib::SSLServer>(impl_->optiuni.certificat->c_str(),
                                                         impl_->optiuni.cheie->c_str());
  else
    impl_->server = std::make_unique<httplib::Server>();
  auto& s = *impl_->server;
  // Kept-alive connections that stay idle close after one second.
  s.set_keep_alive_timeout(1);
  // Without it a reply on a reused connection waits for the client's delayed
  // acknowledgement (~40 ms), which then dominates every benchmark against it.
  s.set_tcp_nodelay(true);
  // Runs for each request before routing. Returning Unhandled lets the normal routes still answer.
  s.set_pre_routing_handler([](const httplib::Request& req, httplib::Response&) {
    if (req.is_multipart_form_data()) {
      auto& r = const_cast<httplib::Request&>(req);  // the server's own request object
      std::string tip = r.get_header_value("Content-Type");
      r.headers.erase("Content-Type");
      r.headers.emplace("Content-Type", "application/octet-stream");
      r.headers.emplace(kTipOriginal, tip);
    }
    return httplib::Server::HandlerResponse::Unhandled;
  });
  auto trateaza = [this](const httplib::Request& req, httplib::Response& res) {
    impl_->trateaza(req, res);
  };
  // Every method goes to trateaza, which does all the routing itself.
  s.Get(".*", trateaza);
  s.Post(".*", trateaza);
  s.Put(".*", trateaza);
  s.Delete(".*", trateaza);
}

// opreste runs before join because the listening thread returns only once the server is stopped.
ServerDezvoltare::~ServerDezvoltare() {
  opreste();
  if (impl_->fir.joinable()) impl_->fir.join();
}

// With port 0, httplib picks a free port and returns it. Otherwise bind_to_port's result becomes
// the port or -1. A TLS server whose files failed to load is not valid and fails here.
bool ServerDezvoltare::leaga() {
  auto& s = *impl_->server;
  if (!s.is_valid()) return false;
  if (impl_->optiuni.port == 0)
    port_ = s.bind_to_any_port(impl_->optiuni.gazda);
  else
    port_ = s.bind_to_port(impl_->optiuni.gazda, impl_->optiuni.port) ? impl_->optiuni.port : -1;
  return port_ > 0;
}

bool ServerDezvoltare::porneste() {
  auto& s = *impl_->server;
  if (!leaga()) return false;
  // The thread holds a reference to the server inside impl_, and the destructor joins the thread
  // before the server is destroyed. porneste returns only once httplib reports running, so a
  // caller may connect at once.
  impl_->fir = std::thread([&s] { s.listen_after_bind(); });
  while (!s.is_running()) std::this_thread::yield();
  return true;
}

// The blocking variant: it listens on the calling thread until the server is stopped.
bool ServerDezvoltare::ruleaza() { return leaga() && impl_->server->listen_after_bind(); }

// oprit is set under the lock before notify_all, so a held reply waiting in programat cannot miss
// the wake-up.
void ServerDezvoltare::opreste() {
  {
    std::lock_guard b(impl_->mutex);
    impl_->oprit = true;
  }
  impl_->oprire.notify_all();
  impl_->server->stop();
}

// The scheme follows the same condition the constructor uses to choose TLS, and the port is the
// one leaga stored.
std::string ServerDezvoltare::adresa() const {
  bool tls = impl_->optiuni.certificat && impl_->optiuni.cheie;
  return fmt::format("{}://{}:{}", tls ? "https" : "http", impl_->optiuni.gazda, port_);
}

void ServerDezvoltare::cere_codul(bool da) {
  std::lock_guard b(impl_->mutex);
  impl_->cere_cod = da;
}

// Afterwards every API route answers 401 until a new login.
void ServerDezvoltare::expira_sesiunile() {
  std::lock_guard b(impl_->mutex);
  impl_->tokenuri.clear();
}

void ServerDezvoltare::seteaza_documente(std::vector<json> documente) {
  std::lock_guard b(impl_->mutex);
  impl_->documente = std::move(documente);
}

// Keyed by method and path without the query, and a second call for the same pair replaces the
// first. Scheduled replies take precedence over the built-in routes.
void ServerDezvoltare::programeaza(const std::string& metoda, const std::string& cale,
                                   RaspunsProgramat r) {
  std::lock_guard b(impl_->mutex);
  impl_->programari[{metoda, cale}] = std::move(r);
}

void ServerDezvoltare::sterge_programarile() {
  std::lock_guard b(impl_->mutex);
  impl_->programari.clear();
}

// Copies under the lock, so callers get a snapshot while requests keep arriving.
std::vector<CerereInregistrata> ServerDezvoltare::cereri() const {
  std::lock_guard b(impl_->mutex);
  return impl_->cereri;
}

std::vector<FisierPrimit> ServerDezvoltare::fisiere() const {
  std::lock_guard b(impl_->mutex);
  return impl_->fisiere;
}

// Clears the uploaded files too, so their positions start again from zero.
void ServerDezvoltare::uita_cererile() {
  std::lock_guard b(impl_->mutex);
  impl_->cereri.clear();
  impl_->fisiere.clear();
}

// marime is the length of the unpadded PDF for each id, so it matches a download only when no
// padding is set. The third document has null numar and data.
std::vector<json> ServerDezvoltare::documente_initiale() {
  auto doc = [](const char* id, const char* tip, const char* eticheta, const char* titlu,
                const char* copil, json numar, json data, const char* fisier) {
    return json{{"id", id},
                {"tip", tip},
                {"tipEticheta", eticheta},
                {"titlu", titlu},
                {"copil", copil},
                {"scoala", "Școala Gimnazială nr. 5"},
                {"numar", numar},
                {"data", data},
                {"fisier", fisier},
                {"mime", "application/pdf"},
                {"marime", pdf_pentru(id).size()}};
  };
  return {
      doc("65a1f0c2b3d4e5f60718293a", "CEREC", "Cerere",
          "Cerere de înscriere în clasa pregătitoare", "Andrei Popescu", "124", "02.09.2024",
          "cerere-înscriere.pdf"),
      doc("65a1f0c2b3d4e5f60718293b", "ACORD", "Acord parental", "Acord pentru excursia la Sinaia",
          "Ioana Țurcanu", "87", "15.10.2024", "acord-excursie.pdf"),
      doc("65a1f0c2b3d4e5f60718293c", "DECL", "Declarație", "Declarație pe propria răspundere",
          "Andrei Popescu", nullptr, nullptr, "declaratie.pdf"),
  };
}

// Each id is i added to a fixed base, written in hex and padded to 24 digits, so i = 1 gives
// "0000000065a1000000000001". marime is a fixed 700, not a measured size.
std::vector<json> ServerDezvoltare::documente_generate(std::size_t numar) {
  std::vector<json> lista;
  lista.reserve(numar);
  for (std::size_t i = 0; i < numar; ++i)
    lista.push_back({{"id", fmt::format("{:024x}", 0x65a1000000000000ull + i)},
                     {"tip", "ACORD"},
                     {"tipEticheta", "Acord parental"},
                     {"titlu", fmt::format("Acord pentru activitatea nr. {}", i + 1)},
                     {"copil", fmt::format("Copil Ștefănescu {}", i + 1)},
                     {"scoala", "Școala Gimnazială nr. 5"},
                     {"numar", fmt::format("{}", 1000 + i)},
                     {"data", "15.10.2024"},
                     {"fisier", fmt::format("acord-{}.pdf", i + 1)},
                     {"mime", "application/pdf"},
                     {"marime", 700}});
  return lista;
}

// Builds a one-page PDF by hand. The id is filtered to letters, digits and '-', so nothing in it
// can close the text string in the content stream.
std::string ServerDezvoltare::pdf_pentru(const std::string& id, std::size_t umplutura) {
  std::string text;
  for (char c : id)
    if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-')
      text += c;
  std::string continut = fmt::format("BT /F1 18 Tf 72 770 Td (Document {}) Tj ET", text);
  std::vector<std::string> obiecte = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 4 0 R >> >> "
      "/Contents 5 0 R >>",
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
      fmt::format("<< /Length {} >>\nstream\n{}\nendstream", continut.size(), continut),
  };
  // The padding is an extra stream object of ASCII zeros that no page references, and it adds
  // roughly umplutura bytes to the file.
  if (umplutura > 0)
    obiecte.push_back(fmt::format("<< /Length {} >>\nstream\n{}\nendstream", umplutura,
                                  std::string(umplutura, '0')));
  std::string pdf = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
  // pozitii records each object's byte offset as the object is appended. Objects are numbered from
  // 1 in list order, which matches the references 1 0 R to 5 0 R above.
  std::vector<std::size_t> pozitii;
  for (std::size_t i = 0; i < obiecte.size(); ++i) {
    pozitii.push_back(pdf.size());
    pdf += fmt::format("{} 0 obj\n{}\nendobj\n", i + 1, obiecte[i]);
  }
  std::size_t xref = pdf.size();
  // The xref table starts with the free entry for object 0, then one ten-digit offset line per
  // object. /Size counts that free entry too, and startxref gives the table's offset.
  pdf += fmt::format("xref\n0 {}\n0000000000 65535 f \n", obiecte.size() + 1);
  for (auto p : pozitii) pdf += fmt::format("{:010} 00000 n \n", p);
  pdf += fmt::format("trailer\n<< /Size {} /Root 1 0 R >>\nstartxref\n{}\n%%EOF\n",
                     obiecte.size() + 1, xref);
  return pdf;
}

}  // namespace ziri::server_dezvoltare
