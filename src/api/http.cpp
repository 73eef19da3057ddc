#include "api/http.h"

#include <curl/curl.h>
#include <fmt/format.h>
#include <strings.h>

#include <charconv>
#include <cstring>
#include <memory>

#include "versiune.h"

namespace ziri::api {

extern const std::string_view radacini_incorporate;

namespace {

constexpr const char* kAgent = "ZULVO-Ziri/" ZIRI_VERSIUNE;

void porneste_curl() {
  static std::once_flag o;
  std::call_once(o, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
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

std::string cu_adresa(std::string_view fel, const std::string& adresa) {
  if (adresa.empty()) return std::string(fel);
  return ::fmt::format("{} for url ({})", fel, adresa);
}

struct Transfer {
  CerereHttp* cerere;
  RaspunsHttp raspuns;
  bool cap_primit = false;   // the final reply head is complete
  bool oprit_dupa_cap = false;
  bool citeste = true;
  long status_curent = 0;
  bool are_location = false;
};

size_t la_antet(char* date, size_t marime, size_t n, void* p) {
  auto& t = *static_cast<Transfer*>(p);
  std::string_view linie(date, marime * n);
  if (linie.starts_with("HTTP/")) {
    auto spatiu = linie.find(' ');
    t.status_curent = 0;
    if (spatiu != std::string_view::npos)
      std::from_chars(linie.data() + spatiu + 1, linie.data() + linie.size(), t.status_curent);
    t.are_location = false;
    return marime * n;
  }
  if (linie.size() > 9 && strncasecmp(linie.data(), "location:", 9) == 0) t.are_location = true;
  if (linie != "\r\n" && linie != "\n") return marime * n;
  // End of one head. Interim replies and redirects that will be followed are
  // not the reply.
  if (t.status_curent >= 100 && t.status_curent < 200) return marime * n;
  bool redirect = t.are_location && (t.status_curent == 300 || t.status_curent == 301 || t.status_curent == 302 ||
                                     t.status_curent == 303 || t.status_curent == 307 ||
                                     t.status_curent == 308);
  if (redirect) return marime * n;
  t.cap_primit = true;
  t.raspuns.status = t.status_curent;
  t.citeste = t.cerere->vrea_corpul(t.status_curent);
  if (!t.citeste) {
    t.oprit_dupa_cap = true;
    return 0;  // ends the transfer: the body is not wanted
  }
  return marime * n;
}

size_t la_corp(char* date, size_t marime, size_t n, void* p) {
  auto& t = *static_cast<Transfer*>(p);
  if (!t.citeste) return 0;
  t.raspuns.corp.append(date, marime * n);
  return marime * n;
}

using ListaAntete = std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)>;

}  // namespace

ClientHttp::ClientHttp(OptiuniClient optiuni, void* curl) : optiuni_(std::move(optiuni)), curl_(curl) {}

ClientHttp::~ClientHttp() { curl_easy_cleanup(static_cast<CURL*>(curl_)); }

std::expected<std::shared_ptr<ClientHttp>, std::string> ClientHttp::nou(OptiuniClient optiuni) {
  porneste_curl();
  CURL* curl = curl_easy_init();
  if (!curl) return std::unexpected(std::string("builder error"));
  return std::shared_ptr<ClientHttp>(new ClientHttp(std::move(optiuni), curl));
}

std::expected<RaspunsHttp, std::string> ClientHttp::trimite(CerereHttp cerere) {
  struct StergeCorpul {
    CerereHttp& c;
    ~StergeCorpul() {
      if (c.corp_secret) explicit_bzero(c.corp.data(), c.corp.size());
    }
  } sterge{cerere};

  std::string normalizata;
  if (!adresa_valida(cerere.adresa, normalizata))
    return std::unexpected(cu_adresa("builder error", normalizata));
  for (const auto& [nume, valoare] : cerere.antete)
    if (!valoare_antet_permisa(valoare)) return std::unexpected(cu_adresa("builder error", normalizata));

  std::lock_guard blocare(mutex_);
  CURL* c = static_cast<CURL*>(curl_);
  curl_easy_reset(c);  // keeps the live connections

  ListaAntete antete(nullptr, &curl_slist_free_all);
  auto adauga = [&](const std::string& linie) {
    curl_slist* noua = curl_slist_append(antete.get(), linie.c_str());
    if (noua) {
      antete.release();
      antete.reset(noua);
    }
  };
  for (const auto& [nume, valoare] : cerere.antete) adauga(nume + ": " + valoare);
  adauga("Expect:");  // no 100-continue round trip before upload bodies

  Transfer t{&cerere, {}};
  curl_easy_setopt(c, CURLOPT_URL, cerere.adresa.c_str());
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
  curl_easy_setopt(c, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);  // a proxy's head is not the reply
  curl_easy_setopt(c, CURLOPT_USERAGENT, kAgent);
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(c, CURLOPT_MAXREDIRS, 10L);
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(optiuni_.termen.count()));
  // Only the built-in roots (or a test's own): never the system's store.
  curl_easy_setopt(c, CURLOPT_CAINFO, nullptr);
  curl_easy_setopt(c, CURLOPT_CAPATH, nullptr);
  std::string_view radacini = optiuni_.radacini_pem ? std::string_view(*optiuni_.radacini_pem)
                                                     : radacini_incorporate;
  curl_blob blob{const_cast<char*>(radacini.data()), radacini.size(), CURL_BLOB_NOCOPY};
  curl_easy_setopt(c, CURLOPT_CAINFO_BLOB, &blob);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, antete.get());
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, la_antet);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, &t);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, la_corp);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);
  if (std::string_view(cerere.metoda) == "POST") {
    curl_easy_setopt(c, CURLOPT_POST, 1L);
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, cerere.corp.data());
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(cerere.corp.size()));
  } else {
    curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
  }

  CURLcode cod = curl_easy_perform(c);
  if (t.cap_primit) {
    t.raspuns.corp_citit = cod == CURLE_OK;
    if (t.oprit_dupa_cap) t.raspuns.corp.clear();
    return std::move(t.raspuns);
  }
  long redirectari = 0;
  curl_easy_getinfo(c, CURLINFO_REDIRECT_COUNT, &redirectari);
  if (cod == CURLE_TOO_MANY_REDIRECTS ||
      (redirectari > 0 && (cod == CURLE_UNSUPPORTED_PROTOCOL || cod == CURLE_URL_MALFORMAT)))
    return std::unexpected(cu_adresa("error following redirect", normalizata));
  return std::unexpected(cu_adresa("error sending request", normalizata));
}

}  // namespace ziri::api
