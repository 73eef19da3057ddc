#pragma once
// Our own desktop web-view shell, on GTK 3 and WebKitGTK: the windows of the
// application context, the page served from the embedded table under the
// scheme "ziri", the command bridge with its permission check, a registry of
// managed state, the task runtime, and the file-dialog and shell plugins.
// It moves a command name, a JSON text and an answer, and the bytes of the
// program's own addresses (a document for the viewer's frame); what the
// commands do is the handler's business.
//
// The page sees a frozen `window.__ZIRI__` with `invoke(cmd, args)`, which
// answers a Promise: resolved with the command's JSON value, rejected with
// the plain error text. It exists only in the top frame of the program's
// own pages (origin "ziri://localhost").

#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "apel/apel.h"
#include "config/context.h"

namespace ziri::rulare {
class Runtime;
}

namespace ziri::shell {

inline constexpr std::string_view schema = "ziri";
inline constexpr std::string_view origine_proprie = "ziri://localhost";

// A call of the page that is not a platform ("plugin:") command, and its
// answer. The shell's Rezolvitor is callable from any thread; only the
// first answer counts.
using apel::Apel;
using apel::CerereAdresa;
using apel::Raspuns;
using apel::RaspunsAdresa;
using apel::Rezolvitor;

class Aplicatie;

// The program's command handler: takes every call and answers it once.
using Comenzi = std::function<void(Apel, Aplicatie&)>;
using LaPornire = std::function<void(Aplicatie&)>;
// The handler of one of the program's own addresses besides its files: it
// gets the GET and POST requests for "ziri://localhost<prefix>…" on the
// main thread and answers each once, from any thread.
using Adresa = std::function<void(CerereAdresa, Aplicatie&)>;

// A plugin of platform commands "plugin:<name>|<command>".
struct Plugin {
  struct Impl;
  std::shared_ptr<Impl> impl;
};
// The file dialog: "open", "save" and "message", on GTK's dialogs, modal to
// the calling window and answered without blocking the event loop.
Plugin plugin_dialog();
// "open" of web, mail and telephone addresses with the system's handler;
// refuses local paths and every other scheme.
Plugin plugin_shell();

// The running application, as the setup hook and the handler see it.
class Aplicatie {
 public:
  const context::Context& context() const { return context_; }
  rulare::Runtime& rulare() { return *rulare_; }

  // The per-user data folder: the XDG user data folder (GLib's lookup)
  // joined with the application identifier.
  std::expected<std::filesystem::path, std::string> dosar_date() const;

  // One value per type; the first registration wins (false for a later one,
  // which is dropped unchanged).
  template <class T>
  bool gestioneaza(std::shared_ptr<T> valoare) {
    return stari_.try_emplace(std::type_index(typeid(T)), std::move(valoare)).second;
  }
  // The registered value of type T, or null.
  template <class T>
  T* stare() const {
    auto it = stari_.find(std::type_index(typeid(T)));
    return it == stari_.end() ? nullptr : static_cast<T*>(it->second.get());
  }

  Aplicatie(context::Context context, std::unique_ptr<rulare::Runtime> rulare);
  ~Aplicatie();
  Aplicatie(const Aplicatie&) = delete;
  Aplicatie& operator=(const Aplicatie&) = delete;

 private:
  context::Context context_;
  std::unique_ptr<rulare::Runtime> rulare_;
  std::unordered_map<std::type_index, std::shared_ptr<void>> stari_;
};

class Constructor {
 public:
  Constructor& plugin(Plugin p);
  Constructor& la_pornire(LaPornire f);
  Constructor& comenzi(Comenzi f);
  // `prefix` begins and ends with "/" ("/document/"); it is looked at before
  // the page's files.
  Constructor& adresa(std::string prefix, Adresa f);
  // Lets WebKitWebDriver drive the window (the end-to-end tests start the
  // program with --automation for it). Off by default: then nothing of the
  // automation is enabled, and the remote-inspector variables are removed
  // from the environment before any web view exists.
  Constructor& automatizare(bool da);

  // Opens GTK, creates the windows marked to be created at start, runs the
  // setup hook, then the event loop; when the loop ends the process ends
  // here (nothing runs at exit). Returns only when GTK cannot start, with
  // its description. A window that cannot be created is a fatal stop with
  // "Failed to setup app: " and exit status 101.
  std::string ruleaza(context::Context context);

 private:
  std::vector<Plugin> pluginuri_;
  LaPornire la_pornire_;
  Comenzi comenzi_;
  std::vector<std::pair<std::string, Adresa>> adrese_;
  bool automatizare_ = false;
};

// A fatal stop: the text on the error stream, then exit status 101 with
// nothing run at exit.
[[noreturn]] void oprire_fatala(const std::string& mesaj);

// The checks the shell applies, exposed for their tests.
// A URI of the program's own pages: "ziri://localhost/…".
bool adresa_proprie(std::string_view uri);
// Where a frame may navigate: our own pages and blob: URLs.
bool navigare_permisa(std::string_view uri);
// What the shell plugin's "open" accepts: http(s), mailto: and tel: only.
bool deschidere_externa_permisa(std::string_view adresa);

}  // namespace ziri::shell
