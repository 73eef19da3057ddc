// WebDriver automation of the window, only when the program is started for it.
#include <glib.h>

#include <string>

#include "shell/intern.h"

namespace ziri::shell {
namespace {

struct Sesiuni {
  std::string nume;
  context::Versiune versiune;
  WebKitWebView* vedere;
};

// The driver asks for a browsing context; the program has one window, so
// the answer is always its view (WebKit refuses a view that was not
// created with "is-controlled-by-automation").
WebKitWebView* vedere_pentru_sesiune(WebKitAutomationSession*, gpointer date) {
  return static_cast<Sesiuni*>(date)->vedere;
}

void sesiune_pornita(WebKitWebContext*, WebKitAutomationSession* sesiune, gpointer date) {
  auto* s = static_cast<Sesiuni*>(date);
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, s->nume.c_str());
  webkit_application_info_set_version(info, s->versiune.majora, s->versiune.minora,
                                      s->versiune.corectie);
  webkit_automation_session_set_application_info(sesiune, info);
  webkit_application_info_unref(info);
  g_signal_connect(sesiune, "create-web-view", G_CALLBACK(vedere_pentru_sesiune), s);
}

}  // namespace

void uita_inspectorul_la_distanta() {
  g_unsetenv("WEBKIT_INSPECTOR_SERVER");
  g_unsetenv("WEBKIT_INSPECTOR_HTTP_SERVER");
}

void permite_automatizarea(WebKitWebContext* context_web, const context::Context& context,
                           WebKitWebView* vedere) {
  webkit_web_context_set_automation_allowed(context_web, TRUE);
  // Lives as long as the context, that is until the process ends.
  auto* s = new Sesiuni{std::string(context.identitate.nume_produs),
                        context.identitate.versiune_numerica, vedere};
  g_signal_connect(context_web, "automation-started", G_CALLBACK(sesiune_pornita), s);
}

}  // namespace ziri::shell
