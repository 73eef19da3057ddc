// The scheme "ziri": the page's files out of the embedded table.
#include <libsoup/soup.h>

#include "shell/intern.h"

namespace ziri::shell {
namespace {

void cerere(WebKitURISchemeRequest* cerere, gpointer date) {
  const auto& context = *static_cast<const context::Context*>(date);
  const char* cale = webkit_uri_scheme_request_get_path(cerere);
  auto raspuns = context::serveste(context.active, context.csp, cale ? cale : "");
  if (!raspuns) {
    GError* eroare = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found");
    webkit_uri_scheme_request_finish_error(cerere, eroare);
    g_error_free(eroare);
    return;
  }
  auto* corp = new std::string(std::move(raspuns->corp));
  GBytes* octeti = g_bytes_new_with_free_func(
      corp->data(), corp->size(), [](gpointer p) { delete static_cast<std::string*>(p); }, corp);
  GInputStream* flux = g_memory_input_stream_new_from_bytes(octeti);
  WebKitURISchemeResponse* r =
      webkit_uri_scheme_response_new(flux, static_cast<gint64>(g_bytes_get_size(octeti)));
  webkit_uri_scheme_response_set_status(r, 200, nullptr);
  webkit_uri_scheme_response_set_content_type(r, raspuns->tip_media.c_str());
  SoupMessageHeaders* antete = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  // The headers given replace the response's own, the type set by
  // webkit_uri_scheme_response_set_content_type with them, so the type is
  // written in both.
  soup_message_headers_append(antete, "Content-Type", raspuns->tip_media.c_str());
  if (raspuns->csp)
    soup_message_headers_append(antete, "Content-Security-Policy", raspuns->csp->c_str());
  webkit_uri_scheme_response_set_http_headers(r, antete);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(cerere, r);
  g_object_unref(r);
  g_object_unref(flux);
  g_bytes_unref(octeti);
}

}  // namespace

void inregistreaza_schema(WebKitWebContext* context_web, const context::Context& context) {
  // WebKit counts a custom scheme as insecure and as not CORS-capable. So it
  // is registered secure, that the page is a secure context (crypto.subtle,
  // blob: frames), and CORS-enabled, because WebKit fetches the page's module
  // script in CORS mode and refuses it from a scheme that is not.
  WebKitSecurityManager* securitate = webkit_web_context_get_security_manager(context_web);
  webkit_security_manager_register_uri_scheme_as_secure(securitate, std::string(schema).c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(securitate,
                                                              std::string(schema).c_str());
  webkit_web_context_register_uri_scheme(context_web, std::string(schema).c_str(), cerere,
                                         const_cast<context::Context*>(&context), nullptr);
}

}  // namespace ziri::shell
