// The scheme "ziri": the program's own addresses, then the page's files out
// of the embedded table.
#include <libsoup/soup.h>

#include <atomic>
#include <cstring>
#include <memory>

#include "shell/intern.h"

namespace ziri::shell {
namespace {

// What an answer is: one of the page's files (with the policy for a page)
// or one of our addresses, which no cache keeps (a document stays in the
// store alone) and which is never sniffed for another type.
struct Fel {
  const std::string* csp = nullptr;
  bool adresa = false;
};

void raspunde_cu(WebKitURISchemeRequest* cerere, unsigned status, const std::string& tip_media,
                 GBytes* corp, Fel fel) {
  GInputStream* flux = g_memory_input_stream_new_from_bytes(corp);
  WebKitURISchemeResponse* r =
      webkit_uri_scheme_response_new(flux, static_cast<gint64>(g_bytes_get_size(corp)));
  webkit_uri_scheme_response_set_status(r, status, nullptr);
  webkit_uri_scheme_response_set_content_type(r, tip_media.c_str());
  SoupMessageHeaders* antete = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  // The headers given replace the response's own, the type set by
  // webkit_uri_scheme_response_set_content_type with them, so the type is
  // written in both.
  soup_message_headers_append(antete, "Content-Type", tip_media.c_str());
  if (fel.csp) soup_message_headers_append(antete, "Content-Security-Policy", fel.csp->c_str());
  if (fel.adresa) {
    soup_message_headers_append(antete, "Cache-Control", "no-store");
    soup_message_headers_append(antete, "X-Content-Type-Options", "nosniff");
  }
  webkit_uri_scheme_response_set_http_headers(r, antete);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(cerere, r);
  g_object_unref(r);
  g_object_unref(flux);
}

void negasit(WebKitURISchemeRequest* cerere) {
  GError* eroare = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found");
  webkit_uri_scheme_request_finish_error(cerere, eroare);
  g_error_free(eroare);
}

// Holds a request for one of our addresses until its answer, which may come
// from any thread: WebKit's objects are touched on the main thread only.
struct Asteptare {
  WebKitURISchemeRequest* cerere;
  std::atomic<bool> raspuns{false};

  explicit Asteptare(WebKitURISchemeRequest* c)
      : cerere(WEBKIT_URI_SCHEME_REQUEST(g_object_ref(c))) {}
  Asteptare(const Asteptare&) = delete;
  Asteptare& operator=(const Asteptare&) = delete;

  // A handler that drops the request unanswered still ends it.
  ~Asteptare() {
    if (!raspuns.exchange(true)) {
      termina(cerere, RaspunsAdresa{500, "text/plain; charset=utf-8", {}});
    } else {
      g_main_context_invoke_full(
          nullptr, G_PRIORITY_DEFAULT,
          [](gpointer c) -> gboolean {
            g_object_unref(c);
            return G_SOURCE_REMOVE;
          },
          cerere, nullptr);
    }
  }

  void raspunde(RaspunsAdresa r) {
    if (raspuns.exchange(true)) return;
    termina(WEBKIT_URI_SCHEME_REQUEST(g_object_ref(cerere)), std::move(r));
  }

  // Takes one reference to `c` and drops it once answered.
  static void termina(WebKitURISchemeRequest* c, RaspunsAdresa r) {
    struct Livrare {
      WebKitURISchemeRequest* cerere;
      RaspunsAdresa raspuns;
    };
    g_main_context_invoke_full(
        nullptr, G_PRIORITY_DEFAULT,
        [](gpointer d) -> gboolean {
          auto* l = static_cast<Livrare*>(d);
          // The body is handed over as it is: GBytes owns the buffer and
          // frees it when WebKit has read it.
          auto* corp = new Octeti(std::move(l->raspuns.corp));
          GBytes* octeti = g_bytes_new_with_free_func(
              corp->data(), corp->size(), [](gpointer p) { delete static_cast<Octeti*>(p); }, corp);
          raspunde_cu(l->cerere, l->raspuns.status, l->raspuns.tip_media, octeti,
                      Fel{.adresa = true});
          g_bytes_unref(octeti);
          return G_SOURCE_REMOVE;
        },
        new Livrare{c, std::move(r)},
        [](gpointer d) {
          auto* l = static_cast<Livrare*>(d);
          g_object_unref(l->cerere);
          delete l;
        });
  }
};

// One of the program's addresses: only for the view of our own pages, with
// GET or POST.
bool serveste_adresa(WebKitURISchemeRequest* cerere, const Schema& date, std::string_view cale) {
  for (const auto& [prefix, trateaza] : date.adrese) {
    if (!cale.starts_with(prefix)) continue;
    const char* uri = webkit_uri_scheme_request_get_uri(cerere);
    WebKitWebView* vedere = webkit_uri_scheme_request_get_web_view(cerere);
    const char* pagina = vedere ? webkit_web_view_get_uri(vedere) : nullptr;
    const char* metoda = webkit_uri_scheme_request_get_http_method(cerere);
    bool post = metoda && std::strcmp(metoda, "POST") == 0;
    if (!uri || !adresa_proprie(uri) || !pagina || !adresa_proprie(pagina) ||
        !(post || (metoda && std::strcmp(metoda, "GET") == 0))) {
      negasit(cerere);
      return true;
    }
    auto asteptare = std::make_shared<Asteptare>(cerere);
    trateaza(CerereAdresa{std::string(cale.substr(prefix.size())), post,
                          [asteptare](RaspunsAdresa r) { asteptare->raspunde(std::move(r)); }},
             *date.aplicatie);
    return true;
  }
  return false;
}

void cerere(WebKitURISchemeRequest* cerere, gpointer d) {
  const auto& date = *static_cast<const Schema*>(d);
  const char* c = webkit_uri_scheme_request_get_path(cerere);
  const std::string_view cale = c ? c : "";
  if (serveste_adresa(cerere, date, cale)) return;
  const auto& context = date.aplicatie->context();
  auto raspuns = context::serveste(context.active, context.csp, cale);
  if (!raspuns) return negasit(cerere);
  auto* corp = new std::string(std::move(raspuns->corp));
  GBytes* octeti = g_bytes_new_with_free_func(
      corp->data(), corp->size(), [](gpointer p) { delete static_cast<std::string*>(p); }, corp);
  raspunde_cu(cerere, 200, raspuns->tip_media, octeti,
              Fel{.csp = raspuns->csp ? &*raspuns->csp : nullptr});
  g_bytes_unref(octeti);
}

}  // namespace

void inregistreaza_schema(WebKitWebContext* context_web, const Schema& date) {
  // WebKit counts a custom scheme as insecure and as not CORS-capable. So it
  // is registered secure, that the page is a secure context (crypto.subtle,
  // blob: frames), and CORS-enabled, because WebKit fetches the page's module
  // script in CORS mode and refuses it from a scheme that is not.
  WebKitSecurityManager* securitate = webkit_web_context_get_security_manager(context_web);
  webkit_security_manager_register_uri_scheme_as_secure(securitate, std::string(schema).c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(securitate,
                                                              std::string(schema).c_str());
  webkit_web_context_register_uri_scheme(context_web, std::string(schema).c_str(), cerere,
                                         const_cast<Schema*>(&date), nullptr);
}

}  // namespace ziri::shell
