#include "api/http.h"

#include <curl/curl.h>
#include <fmt/format.h>
#include <malloc.h>
#include <strings.h>
#include <sys/socket.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "proprietar/proprietar.h"
#include "secret/secret.h"
#include "text/text.h"
#include "versiune.h"

namespace ziri::api {

extern const std::string_view radacini_incorporate;

namespace {

constexpr const char* kAgent = "ZULVO-Ziri/" ZIRI_VERSIUNE;

// libcurl's own buffers hold what went out and came in (a log-in body with
// its password among them), and it frees them unwiped: every block it frees
// or outgrows is wiped first, so none of it lingers in freed memory.
void sterge_si_elibereaza(void* p) {
  if (p == nullptr) return;
  secret::sterge(std::span(static_cast<std::byte*>(p), malloc_usable_size(p)));
  std::free(p);
}

void* realoca_sters(void* p, std::size_t n) {
  if (p == nullptr) return std::malloc(n);
  if (n == 0) {
    sterge_si_elibereaza(p);
    return nullptr;
  }
  const std::size_t vechi = malloc_usable_size(p);
  if (n <= vechi) return p;
  void* nou = std::malloc(n);
  if (nou == nullptr) return nullptr;  // the old block stays the caller's
  std::memcpy(nou, p, vechi);
  sterge_si_elibereaza(p);
  return nou;
}

char* copiaza_text(const char* s) {
  const std::size_t n = std::strlen(s) + 1;
  auto* copie = static_cast<char*>(std::malloc(n));
  if (copie != nullptr) std::memcpy(copie, s, n);
  return copie;
}

void porneste_curl() {
  static std::once_flag o;
  std::call_once(o, [] {
    curl_global_init_mem(CURL_GLOBAL_DEFAULT, std::malloc, sterge_si_elibereaza, realoca_sters,
                         copiaza_text, std::calloc);
  });
}

// Header values travel as one line: CR, LF and other control bytes (tab
// apart) would let a stored value add or split headers.
bool valoare_antet_permisa(std::string_view v) {
  for (unsigned char c : v)
    if ((c < 0x20 && c != '\t') || c == 0x7f) return false;
  return true;
}

struct UrlCurl {
  CURLU* u = curl_url();
  ~UrlCurl() { curl_url_cleanup(u); }
};

// The address as a URL, or nothing when it is not an absolute http(s) one.
// `normalizata` is set once the text parses, for the error texts.
bool adresa_valida(const std::string& adresa, std::string& normalizata) {
  UrlCurl url;
  if (!url.u || curl_url_set(url.u, CURLUPART_URL, adresa.c_str(), 0) != CURLUE_OK) return false;
  char* text = nullptr;
  if (curl_url_get(url.u, CURLUPART_URL, &text, 0) == CURLUE_OK) {
    normalizata = text;
    curl_free(text);
  }
  char* schema = nullptr;
  if (curl_url_get(url.u, CURLUPART_SCHEME, &schema, 0) != CURLUE_OK) return false;
  std::string s = schema;
  curl_free(schema);
  return s == "http" || s == "https";
}

// Scheme, host and port of an absolute URL (default ports filled in).
struct Origine {
  std::string schema, gazda, port;
  bool operator==(const Origine& o) const {
    return schema == o.schema && port == o.port && strcasecmp(gazda.c_str(), o.gazda.c_str()) == 0;
  }
};

std::optional<Origine> origine(CURLU* u) {
  Origine o;
  for (auto [parte, tinta] :
       {std::pair{CURLUPART_SCHEME, &o.schema}, std::pair{CURLUPART_HOST, &o.gazda},
        std::pair{CURLUPART_PORT, &o.port}}) {
    char* text = nullptr;
    if (curl_url_get(u, parte, &text, CURLU_DEFAULT_PORT) != CURLUE_OK) return std::nullopt;
    *tinta = text;
    curl_free(text);
  }
  return o;
}

// Whether a redirect from `adresa` to `location` may be followed: never from
// https to http, and a secret body (password, code) is never re-sent
// elsewhere. 307 and 308 keep the method and the body; the other redirects
// turn a POST into a GET without a body. A target that cannot be judged is
// not followed.
bool redirect_permis(const char* adresa, const std::string& location, long status,
                     bool corp_secret) {
  UrlCurl url;
  if (!url.u || curl_url_set(url.u, CURLUPART_URL, adresa, 0) != CURLUE_OK) return false;
  auto de_la = origine(url.u);
  if (!de_la) return false;
  // Resolved against the current address, as the client itself does.
  if (curl_url_set(url.u, CURLUPART_URL, location.c_str(), CURLU_ALLOW_SPACE | CURLU_URLENCODE) !=
      CURLUE_OK)
    return false;
  auto catre = origine(url.u);
  if (!catre) return false;
  if (de_la->schema == "https" && catre->schema != "https") return false;
  if (corp_secret && (status == 307 || status == 308) && !(*de_la == *catre)) return false;
  return true;
}

struct Transfer {
  CerereHttp* cerere = nullptr;
  CURL* curl = nullptr;
  RaspunsHttp raspuns;
  bool cap_primit = false;  // the final reply head is complete
  bool oprit_dupa_cap = false;
  bool citeste = true;
  long status_curent = 0;
  std::optional<std::string> location;
  bool redirect_refuzat = false;
  std::size_t limita = 0;
  std::size_t trimis = 0;  // how much of an upload body has been read out
};

size_t la_antet(char* date, size_t marime, size_t n, void* p) {
  auto& t = *static_cast<Transfer*>(p);
  std::string_view linie(date, marime * n);
  if (linie.starts_with("HTTP/")) {
    auto spatiu = linie.find(' ');
    t.status_curent = 0;
    if (spatiu != std::string_view::npos)
      std::from_chars(linie.data() + spatiu + 1, linie.data() + linie.size(), t.status_curent);
    t.location.reset();
    return marime * n;
  }
  if (linie.size() > 9 && strncasecmp(linie.data(), "location:", 9) == 0)
    t.location = std::string(text::fara_spatii_ascii(linie.substr(9)));
  if (linie != "\r\n" && linie != "\n") return marime * n;
  // End of one head. Interim replies and redirects that will be followed are
  // not the reply.
  if (t.status_curent >= 100 && t.status_curent < 200) return marime * n;
  bool redirect =
      t.location && (t.status_curent == 300 || t.status_curent == 301 || t.status_curent == 302 ||
                     t.status_curent == 303 || t.status_curent == 307 || t.status_curent == 308);
  if (redirect) {
    char* adresa = nullptr;
    curl_easy_getinfo(t.curl, CURLINFO_EFFECTIVE_URL, &adresa);
    if (adresa && !redirect_permis(adresa, *t.location, t.status_curent, t.cerere->corp_secret)) {
      t.redirect_refuzat = true;
      return 0;  // ends the transfer before the client follows
    }
    return marime * n;
  }
  t.cap_primit = true;
  t.raspuns.status = t.status_curent;
  t.citeste = t.cerere->vrea_corpul(t.status_curent);
  if (!t.citeste) {
    t.oprit_dupa_cap = true;
    return 0;  // ends the transfer: the body is not wanted
  }
  // A length announced past the cap is refused before any of the body comes.
  // Within it, a document's length is room taken once: growing the buffer as
  // it arrives would copy it over and over.
  curl_off_t anuntat = -1;
  if (curl_easy_getinfo(t.curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &anuntat) != CURLE_OK)
    anuntat = -1;
  if (anuntat > 0 && static_cast<std::uint64_t>(anuntat) > t.limita) {
    t.raspuns.peste_limita = t.limita;
    return 0;  // ends the transfer
  }
  if (t.cerere->document && anuntat > 0) t.raspuns.corp.reserve(static_cast<std::size_t>(anuntat));
  return marime * n;
}

size_t la_corp(char* date, size_t marime, size_t n, void* p) {
  auto& t = *static_cast<Transfer*>(p);
  if (!t.citeste) return 0;
  if (marime * n > t.limita - t.raspuns.corp.size()) {
    t.raspuns.peste_limita = t.limita;
    return 0;  // ends the transfer; the part read is dropped
  }
  t.raspuns.corp.insert(t.raspuns.corp.end(), date, date + marime * n);
  return marime * n;
}

std::size_t marime_corp(const CerereHttp& c) {
  return c.corp.size() + c.fisier.size() + c.coada.size();
}

// An upload body, part after part, from where each part lies.
size_t la_citire(char* loc, size_t marime, size_t n, void* p) {
  auto& t = *static_cast<Transfer*>(p);
  const CerereHttp& c = *t.cerere;
  const std::string_view parti[] = {
      c.corp, {reinterpret_cast<const char*>(c.fisier.data()), c.fisier.size()}, c.coada};
  std::size_t sarit = t.trimis, scris = 0;
  for (std::string_view parte : parti) {
    if (sarit >= parte.size()) {
      sarit -= parte.size();
      continue;
    }
    std::size_t bucata = std::min(parte.size() - sarit, marime * n - scris);
    std::memcpy(loc + scris, parte.data() + sarit, bucata);
    scris += bucata;
    sarit = 0;
    if (scris == marime * n) break;
  }
  t.trimis += scris;
  return scris;
}

// A redirect that keeps the body (307, 308) reads it again from the start.
int la_cautare(void* p, curl_off_t pozitie, int origine) {
  auto& t = *static_cast<Transfer*>(p);
  if (origine != SEEK_SET || pozitie < 0 ||
      static_cast<std::uint64_t>(pozitie) > marime_corp(*t.cerere))
    return CURL_SEEKFUNC_CANTSEEK;
  t.trimis = static_cast<std::size_t>(pozitie);
  return CURL_SEEKFUNC_OK;
}

int la_socket(void* p, curl_socket_t s, curlsocktype fel) {
  const auto& optiuni = *static_cast<const OptiuniClient*>(p);
  if (fel == CURLSOCKTYPE_IPCXN && optiuni.tampon_primire)
    setsockopt(s, SOL_SOCKET, SO_RCVBUF, &*optiuni.tampon_primire, sizeof(int));
  return CURL_SOCKOPT_OK;
}

using ListaAntete = Proprietar<curl_slist, curl_slist_free_all>;
using Easy = Proprietar<CURL, curl_easy_cleanup>;
using Multi = Proprietar<CURLM, curl_multi_cleanup>;

// One request in flight: everything libcurl points into lives here until
// the transfer is done.
struct Zbor {
  std::shared_ptr<const OptiuniClient> optiuni;
  CerereHttp cerere;
  std::string normalizata;
  ClientHttp::Gata gata;
  Easy easy;
  ListaAntete antete;
  curl_blob radacini{};
  Transfer t;

  ~Zbor() {
    if (cerere.corp_secret) secret::sterge(cerere.corp);
  }
};

std::expected<RaspunsHttp, EroareHttp> rezultat(Zbor& z, CURLcode cod) {
  Transfer& t = z.t;
  if (t.cap_primit) {
    t.raspuns.corp_citit = cod == CURLE_OK;
    if (t.oprit_dupa_cap || t.raspuns.peste_limita) Octeti().swap(t.raspuns.corp);
    return std::move(t.raspuns);
  }
  long redirectari = 0;
  curl_easy_getinfo(z.easy.get(), CURLINFO_REDIRECT_COUNT, &redirectari);
  if (t.redirect_refuzat || cod == CURLE_TOO_MANY_REDIRECTS ||
      (redirectari > 0 && (cod == CURLE_UNSUPPORTED_PROTOCOL || cod == CURLE_URL_MALFORMAT)))
    return std::unexpected(EroareHttp{EroareHttp::Redirectare{}, z.normalizata});
  return std::unexpected(EroareHttp{EroareHttp::Trimitere{}, z.normalizata});
}

// Prepares the easy handle of one request; false when libcurl refuses.
bool pregateste(Zbor& z) {
  z.easy.reset(curl_easy_init());
  CURL* c = z.easy.get();
  if (!c) return false;
  auto adauga = [&](const std::string& linie) {
    curl_slist* noua = curl_slist_append(z.antete.get(), linie.c_str());
    if (!noua) return false;
    z.antete.release();
    z.antete.reset(noua);
    return true;
  };
  for (const auto& [nume, valoare] : z.cerere.antete)
    if (!adauga(nume + ": " + valoare)) return false;
  if (!adauga("Expect:")) return false;  // no 100-continue round trip before upload bodies

  z.t.cerere = &z.cerere;
  z.t.curl = c;
  z.t.limita = z.cerere.document ? z.optiuni->limita_document : z.optiuni->limita_raspuns;
  curl_easy_setopt(c, CURLOPT_URL, z.cerere.adresa.c_str());
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
  curl_easy_setopt(c, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);  // a proxy's head is not the reply
  curl_easy_setopt(c, CURLOPT_USERAGENT, kAgent);
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(c, CURLOPT_MAXREDIRS, 10L);
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(z.optiuni->termen.count()));
  // Only the built-in roots (or a test's own): never the system's store.
  curl_easy_setopt(c, CURLOPT_CAINFO, nullptr);
  curl_easy_setopt(c, CURLOPT_CAPATH, nullptr);
  std::string_view radacini =
      z.optiuni->radacini_pem ? std::string_view(*z.optiuni->radacini_pem) : radacini_incorporate;
  z.radacini = curl_blob{const_cast<char*>(radacini.data()), radacini.size(), CURL_BLOB_NOCOPY};
  curl_easy_setopt(c, CURLOPT_CAINFO_BLOB, &z.radacini);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, z.antete.get());
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, la_antet);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, &z.t);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, la_corp);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &z.t);
  if (z.optiuni->tampon_primire) {
    curl_easy_setopt(c, CURLOPT_SOCKOPTFUNCTION, la_socket);
    curl_easy_setopt(c, CURLOPT_SOCKOPTDATA, const_cast<OptiuniClient*>(z.optiuni.get()));
  }
  if (std::string_view(z.cerere.metoda) == "POST") {
    // Every body is read out of the request's own buffers: one given as
    // POSTFIELDS would also be joined to the request head in a buffer of
    // libcurl's.
    curl_easy_setopt(c, CURLOPT_POST, 1L);
    curl_easy_setopt(c, CURLOPT_READFUNCTION, la_citire);
    curl_easy_setopt(c, CURLOPT_READDATA, &z.t);
    curl_easy_setopt(c, CURLOPT_SEEKFUNCTION, la_cautare);
    curl_easy_setopt(c, CURLOPT_SEEKDATA, &z.t);
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE,
                     static_cast<curl_off_t>(marime_corp(z.cerere)));
  } else {
    curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
  }
  return true;
}

// The program's one transfer loop: a thread that drives every request of
// every client through one multi handle, so a waiting request holds no
// thread of its caller. Its connection cache is shared by all clients.
class Motor {
 public:
  static Motor& al_programului() {
    static Motor motor;
    return motor;
  }

  // Hands the request to the loop; its `gata` is called there once.
  void adauga(std::unique_ptr<Zbor> z) {
    {
      std::lock_guard b(mutex_);
      noi_.push_back(std::move(z));
    }
    curl_multi_wakeup(multi_.get());
  }

  ~Motor() {
    {
      std::lock_guard b(mutex_);
      oprit_ = true;
    }
    curl_multi_wakeup(multi_.get());
    fir_.join();
  }

 private:
  Motor() : multi_(curl_multi_init()) {
    if (!multi_) std::abort();  // out of memory before any request: nothing to answer with
    fir_ = std::thread([this] { bucla(); });
  }

  static void incheie(std::unique_ptr<Zbor> z, CURLcode cod) {
    auto r = rezultat(*z, cod);
    auto gata = std::move(z->gata);
    z.reset();  // the secret body is wiped before the caller goes on
    gata(std::move(r));
  }

  void bucla() {
    std::map<CURL*, std::unique_ptr<Zbor>> active;
    for (;;) {
      std::vector<std::unique_ptr<Zbor>> noi;
      bool oprit;
      {
        std::lock_guard b(mutex_);
        noi.swap(noi_);
        oprit = oprit_;
      }
      for (auto& z : noi) {
        CURL* e = z->easy.get();
        if (oprit || curl_multi_add_handle(multi_.get(), e) != CURLM_OK)
          incheie(std::move(z), CURLE_FAILED_INIT);
        else
          active.emplace(e, std::move(z));
      }
      if (oprit) break;
      int ruleaza = 0;
      curl_multi_perform(multi_.get(), &ruleaza);
      int ramase = 0;
      while (CURLMsg* m = curl_multi_info_read(multi_.get(), &ramase)) {
        if (m->msg != CURLMSG_DONE) continue;
        CURL* e = m->easy_handle;
        CURLcode cod = m->data.result;
        curl_multi_remove_handle(multi_.get(), e);
        auto it = active.find(e);
        if (it == active.end()) continue;
        auto z = std::move(it->second);
        active.erase(it);
        incheie(std::move(z), cod);
      }
      curl_multi_poll(multi_.get(), nullptr, 0, 1000, nullptr);
    }
    for (auto& [e, z] : active) {
      curl_multi_remove_handle(multi_.get(), e);
      incheie(std::move(z), CURLE_ABORTED_BY_CALLBACK);
    }
  }

  Multi multi_;
  std::mutex mutex_;
  std::vector<std::unique_ptr<Zbor>> noi_;
  bool oprit_ = false;
  std::thread fir_;
};

}  // namespace

ClientHttp::ClientHttp(OptiuniClient optiuni)
    : optiuni_(std::make_shared<const OptiuniClient>(std::move(optiuni))) {}

std::string EroareHttp::text() const {
  struct Vizitator {
    std::string_view operator()(const Constructie&) const { return "builder error"; }
    std::string_view operator()(const Trimitere&) const { return "error sending request"; }
    std::string_view operator()(const Redirectare&) const { return "error following redirect"; }
  };
  std::string_view ce = std::visit(Vizitator{}, fel);
  if (adresa.empty()) return std::string(ce);
  return ::fmt::format("{} for url ({})", ce, adresa);
}

std::shared_ptr<ClientHttp> ClientHttp::nou(OptiuniClient optiuni) {
  porneste_curl();
  return std::shared_ptr<ClientHttp>(new ClientHttp(std::move(optiuni)));
}

void ClientHttp::trimite(CerereHttp cerere, Gata gata) {
  auto z = std::make_unique<Zbor>();
  z->optiuni = optiuni_;
  z->cerere = std::move(cerere);
  z->gata = std::move(gata);
  auto refuza = [&](EroareHttp eroare) {
    auto g = std::move(z->gata);
    eroare.adresa = z->normalizata;
    z.reset();
    g(std::unexpected(std::move(eroare)));
  };
  if (!adresa_valida(z->cerere.adresa, z->normalizata))
    return refuza({EroareHttp::Constructie{}, {}});
  for (const auto& [nume, valoare] : z->cerere.antete)
    if (!valoare_antet_permisa(valoare)) return refuza({EroareHttp::Constructie{}, {}});
  if (!pregateste(*z)) return refuza({EroareHttp::Trimitere{}, {}});
  Motor::al_programului().adauga(std::move(z));
}

}  // namespace ziri::api
