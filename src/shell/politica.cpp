// What the web view may do besides showing our pages: nothing.
#include <algorithm>
#include <cctype>

#include "shell/intern.h"

namespace ziri::shell {
namespace {

// The size check comes first, so std::equal never reads past the end of text.
bool incepe_cu_fara_majuscule(std::string_view text, std::string_view inceput) {
  return text.size() >= inceput.size() &&
         std::equal(inceput.begin(), inceput.end(), text.begin(), [](char a, char b) {
           return std::tolower(static_cast<unsigned char>(a)) ==
                  std::tolower(static_cast<unsigned char>(b));
         });
}

// Every branch returns TRUE after deciding, so WebKit's default handling never runs. A decision
// type this switch does not name is ignored.
gboolean decide(WebKitWebView*, WebKitPolicyDecision* decizie, WebKitPolicyDecisionType tip,
                gpointer) {
  switch (tip) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
      // Every frame's navigation, also a file dropped on the view.
      auto* actiune = webkit_navigation_policy_decision_get_navigation_action(
          WEBKIT_NAVIGATION_POLICY_DECISION(decizie));
      const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(actiune));
      // A request with no URI is refused rather than allowed.
      if (uri && navigare_permisa(uri))
        webkit_policy_decision_use(decizie);
      else
        webkit_policy_decision_ignore(decizie);
      return TRUE;
    }
    // Refusing here, together with creare returning null, keeps the program at its single view.
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
      webkit_policy_decision_ignore(decizie);
      return TRUE;
    case WEBKIT_POLICY_DECISION_TYPE_RESPONSE: {
      // A response the view cannot show would become a download.
      auto* r = WEBKIT_RESPONSE_POLICY_DECISION(decizie);
      // Only responses the view can show are used; a response that would become a download is
      // ignored instead.
      if (webkit_response_policy_decision_is_mime_type_supported(r))
        webkit_policy_decision_use(decizie);
      else
        webkit_policy_decision_ignore(decizie);
      return TRUE;
    }
  }
  webkit_policy_decision_ignore(decizie);
  return TRUE;
}

// Cancels each download the context starts, including any that got past decide.
void descarcare(WebKitWebContext*, WebKitDownload* d, gpointer) { webkit_download_cancel(d); }

// A new web view asked for by the page (window.open and the like).
GtkWidget* creare(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

}  // namespace

bool adresa_proprie(std::string_view uri) {
  return uri == origine_proprie ||
         (uri.starts_with(origine_proprie) && uri.size() > origine_proprie.size() &&
          uri[origine_proprie.size()] == '/');
}

// blob: addresses are allowed besides our own pages.
bool navigare_permisa(std::string_view uri) {
  return adresa_proprie(uri) || uri.starts_with("blob:");
}

bool deschidere_externa_permisa(std::string_view adresa) {
  for (std::string_view inceput : {"http://", "https://", "mailto:", "tel:"}) {
    if (!incepe_cu_fara_majuscule(adresa, inceput)) continue;
    auto rest = adresa.substr(inceput.size());
    return !rest.empty() && (std::isalnum(static_cast<unsigned char>(rest[0])) || rest[0] == '_') &&
           std::none_of(rest.begin(), rest.end(),
                        [](char c) { return static_cast<unsigned char>(c) <= ' ' || c == 0x7f; });
  }
  return false;
}

void instaleaza_politica(WebKitWebView* vedere) {
  g_signal_connect(vedere, "decide-policy", G_CALLBACK(decide), nullptr);
  g_signal_connect(vedere, "create", G_CALLBACK(creare), nullptr);
}

void refuza_descarcarile(WebKitWebContext* context_web) {
  g_signal_connect(context_web, "download-started", G_CALLBACK(descarcare), nullptr);
}

}  // namespace ziri::shell
