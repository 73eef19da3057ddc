#pragma once
// The shell's pieces, each in its own file.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "shell/shell.h"

namespace ziri::shell {

// One window with its web view.
struct Fereastra {
  std::string eticheta;
  GtkWindow* fereastra = nullptr;
  WebKitWebView* vedere = nullptr;
};

// A platform command that passed the permission check.
struct ApelPlugin {
  std::string comanda;  // the part after "|"
  nlohmann::json argumente;
  GtkWindow* fereastra;
  Rezolvitor rezolva;
};

struct Plugin::Impl {
  std::string nume;
  // False for a command the plugin does not have.
  std::function<bool(ApelPlugin&)> trateaza;
};

// fereastra.cpp: the GTK window and its web view (not yet loading);
// `automatizata` marks the view as driven by WebDriver.
std::expected<Fereastra, std::string> creeaza_fereastra(const context::Fereastra& config,
                                                        const context::Icoana& icoana,
                                                        WebKitWebContext* context_web,
                                                        bool automatizata);

// automatizare.cpp: without automation, WebKit must not open a
// remote-inspector port on its own (it does so whenever
// WEBKIT_INSPECTOR_SERVER or WEBKIT_INSPECTOR_HTTP_SERVER is set, and any
// local process could then run script in the page and reach the bridge):
// both leave the environment before the first web-view object.
void uita_inspectorul_la_distanta();
// With automation: allows it on the context and answers the driver's
// sessions with the program's name and version and with `vedere`.
void permite_automatizarea(WebKitWebContext* context_web, const context::Context& context,
                           WebKitWebView* vedere);

// clipire.cpp: a caret that does not blink in practice (a blinking one
// repaints the view for ever, one told not to blink asks for every frame);
// called before the first web view.
void caret_fara_clipire();

// pictare.cpp: the web process paints on the CPU, unless the environment
// the program was started with says otherwise; called before any thread or
// web process starts, as it writes the environment they inherit.
void picteaza_pe_procesor();

// schema.cpp: serves the embedded table under "ziri://localhost/", and the
// program's own addresses (prefix, handler) before it.
struct Schema {
  Aplicatie* aplicatie;
  std::vector<std::pair<std::string, Adresa>> adrese;
};
void inregistreaza_schema(WebKitWebContext* context_web, const Schema& schema);

// politica.cpp: refuses navigation away from our pages, new windows and
// responses the view would not show (downloads); and every download.
void instaleaza_politica(WebKitWebView* vedere);
void refuza_descarcarile(WebKitWebContext* context_web);

// punte.cpp: the page's `window.__ZIRI__` and the message handler behind it.
struct Punte {
  Aplicatie* aplicatie;
  const Comenzi* comenzi;
  const std::vector<Plugin>* pluginuri;
};
void instaleaza_punte(Fereastra& fereastra, Punte punte);

// Compact JSON text of a value; bytes that are not UTF-8 (a file name, a
// system message) become U+FFFD instead of failing the answer.
inline std::string text_json(const nlohmann::json& valoare) {
  return valoare.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// An answer marshalled to the main thread; the first call wins.
Rezolvitor rezolvitor_pe_firul_principal(Rezolvitor raspunde);

}  // namespace ziri::shell
