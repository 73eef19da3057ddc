// The command bridge: the page's `window.__ZIRI__.invoke` posts one message
// per call to the handler "ziri"; the answer goes back through the
// message's reply, always as a text envelope {"ok": value} or {"err": text}
// so that a rejection carries the plain error text and not an Error object.
#include <fmt/format.h>
#include <string.h>
#include <sys/random.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "apel/apel.h"
#include "citire_json/citire_json.h"
#include "secret/secret.h"
#include "shell/intern.h"
#include "text/text.h"

namespace ziri::shell {
namespace {

// A platform command's name: "plugin:<plugin>|<command>".
constexpr std::string_view prefix_plugin = "plugin:";
// Where the bridge's key goes in the script below.
constexpr std::string_view loc_cheie = "@CHEIE@";

constexpr std::string_view sursa_punte = R"JS((() => {
  const cheie = "@CHEIE@";
  const canal = window.webkit.messageHandlers.ziri;
  const trimite = canal.postMessage.bind(canal);
  const { stringify, parse } = JSON;
  const areCheia = Object.prototype.hasOwnProperty;
  function invoke(cmd, args = {}, options) {
    let mesaj;
    try {
      const octeti = args instanceof ArrayBuffer || ArrayBuffer.isView(args);
      mesaj = stringify({ cheie, comanda: String(cmd), argumente: octeti ? null : stringify(args), octeti });
    } catch (e) {
      return Promise.reject(String(e && e.message ? e.message : e));
    }
    return trimite(mesaj).then((text) => {
      const r = parse(text);
      if (areCheia.call(r, "ok")) return r.ok;
      throw r.err;
    });
  }
  Object.defineProperty(window, "__ZIRI__", {
    value: Object.freeze({ invoke }), writable: false, enumerable: false, configurable: false,
  });
})();)JS";

constexpr std::string_view text_respins = "apel respins: nu vine dintr-o pagină a aplicației";

// Without a key any page could call the commands, so a system that cannot
// give random bytes stops the program instead of spinning on it.
std::string cheie_noua() {
  constexpr int kEsecuriMaxime = 100;
  unsigned char octeti[16];
  std::size_t citit = 0;
  int esecuri = 0;
  while (citit < sizeof octeti) {
    auto n = getrandom(octeti + citit, sizeof octeti - citit, 0);
    if (n > 0) {
      citit += static_cast<std::size_t>(n);
    } else if (++esecuri >= kEsecuriMaxime) {
      g_error("getrandom failed %d times (%s); no bridge key", esecuri, g_strerror(errno));
    }
  }
  std::string cheie;
  cheie.reserve(2 * sizeof octeti);
  for (unsigned char o : octeti) cheie += fmt::format("{:02x}", o);
  secret::sterge(std::span(octeti));
  return cheie;
}

// Holds the message's reply until it is answered. WebKit's and JSC's
// objects may only be touched on the main thread, and a task answers from a
// worker: the last owner may end anywhere, so the release is posted to the
// main loop.
struct Replica {
  WebKitScriptMessageReply* replica;
  JSCContext* context_js;

  Replica(WebKitScriptMessageReply* r, JSCContext* c)
      : replica(webkit_script_message_reply_ref(r)), context_js(JSC_CONTEXT(g_object_ref(c))) {}
  Replica(const Replica&) = delete;
  Replica& operator=(const Replica&) = delete;
  ~Replica() {
    struct Eliberare {
      WebKitScriptMessageReply* replica;
      JSCContext* context_js;
    };
    auto elibereaza = +[](gpointer d) -> gboolean {
      auto* e = static_cast<Eliberare*>(d);
      webkit_script_message_reply_unref(e->replica);
      g_object_unref(e->context_js);
      delete e;
      return G_SOURCE_REMOVE;
    };
    auto* e = new Eliberare{replica, context_js};
    if (g_main_context_is_owner(g_main_context_default()))
      elibereaza(e);
    else
      g_idle_add(elibereaza, e);
  }
};

struct StarePunte {
  Punte punte;
  std::string eticheta;
  GtkWindow* fereastra;
  WebKitWebView* vedere;
  std::string cheie;
  ~StarePunte() { secret::sterge(cheie); }
};

// JSC keeps a string at one byte a character when every character fits in
// Latin-1, else at two: in ASCII the envelope is half the size in the
// message that carries it and in the page, for the same value.
void trimite_raspunsul(const std::shared_ptr<Replica>& r, Raspuns raspuns) {
  std::string plic = text::json_ascii(apel::plic(std::move(raspuns)));
  JSCValue* valoare = jsc_value_new_string(r->context_js, plic.c_str());
  std::string().swap(plic);  // JSC holds its own copy from here
  webkit_script_message_reply_return_value(r->replica, valoare);
  g_object_unref(valoare);
}

void trimite_la_plugin(StarePunte& p, const std::string& nume, nlohmann::json argumente,
                       Rezolvitor rezolva) {
  auto acl = context::verifica_acl(p.punte.aplicatie->context().permisiuni, nume, p.eticheta, true);
  if (!acl) return rezolva({false, acl.error()});
  auto bara = nume.find('|');
  std::string sursa = bara == std::string::npos
                          ? ""
                          : nume.substr(prefix_plugin.size(), bara - prefix_plugin.size());
  for (const auto& plugin : *p.punte.pluginuri) {
    if (!plugin.impl || plugin.impl->nume != sursa) continue;
    ApelPlugin apel{nume.substr(bara + 1), std::move(argumente), p.fereastra, rezolva};
    if (plugin.impl->trateaza(apel)) return;
  }
  // Granted by the tables, but not a command this shell has.
  rezolva({false, apel::text_comanda_necunoscuta(nume)});
}

gboolean mesaj(WebKitUserContentManager*, JSCValue* valoare, WebKitScriptMessageReply* replica,
               gpointer date) {
  auto& p = *static_cast<StarePunte*>(date);
  auto r = std::make_shared<Replica>(replica, jsc_value_get_context(valoare));
  Rezolvitor rezolva = rezolvitor_pe_firul_principal(
      [r](Raspuns raspuns) { trimite_raspunsul(r, std::move(raspuns)); });

  // WebKitGTK gives the message handler to every frame, sandboxed and
  // foreign ones included, and tells the handler nothing of the frame that
  // posted: so only the top frame of our own page gets the key (the user
  // script is injected there alone), and the view's address is checked as
  // well, on every call. The message and its parsed copy hold the key and
  // maybe a PIN or a password: both are wiped when the call has been handed on.
  nlohmann::json m;
  secret::StergeLaIesire sterge_mesajul(m);
  if (jsc_value_is_string(valoare)) {
    char* text = jsc_value_to_string(valoare);
    if (auto citit = citire_json::parseaza_fara_urme<nlohmann::json>(text)) m = std::move(*citit);
    secret::sterge(std::span(text, std::strlen(text)));
    g_free(text);
  }
  auto text_din = [&](const char* cheie) -> const std::string* {
    auto it = m.is_object() ? m.find(cheie) : m.end();
    return it != m.end() && it->is_string() ? &it->get_ref<const std::string&>() : nullptr;
  };
  const char* uri = webkit_web_view_get_uri(p.vedere);
  const std::string* cheie = text_din("cheie");
  bool din_pagina_proprie =
      uri && adresa_proprie(uri) && cheie && *cheie == p.cheie && text_din("comanda");
  if (!din_pagina_proprie) {
    rezolva({false, std::string(text_respins)});
    return TRUE;
  }

  std::string nume = *text_din("comanda");
  bool octeti = m.contains("octeti") && m["octeti"].is_boolean() && m["octeti"].get<bool>();
  std::string argumente = "{}";
  if (text_din("argumente")) argumente = std::move(m["argumente"].get_ref<std::string&>());
  try {
    if (nume.starts_with(prefix_plugin)) {
      nlohmann::json argumente_plugin = nlohmann::json::object();
      if (!octeti)
        argumente_plugin = citire_json::parseaza<nlohmann::json>(argumente).value_or(
            nlohmann::json(nlohmann::json::value_t::discarded));
      secret::sterge(argumente);
      trimite_la_plugin(p, nume, std::move(argumente_plugin), rezolva);
    } else if (*p.punte.comenzi) {
      (*p.punte.comenzi)(Apel{nume, std::move(argumente), octeti, rezolva}, *p.punte.aplicatie);
    } else {
      rezolva({false, apel::text_comanda_necunoscuta(nume)});
    }
  } catch (const std::exception& e) {
    // Ignored when the handler had answered before it threw.
    rezolva(apel::eroare_interna(e));
  } catch (...) {
    rezolva(apel::eroare_interna());
  }
  secret::sterge(argumente);  // a short text moved away leaves its bytes behind
  return TRUE;
}

}  // namespace

Rezolvitor rezolvitor_pe_firul_principal(Rezolvitor raspunde) {
  struct Odata {
    std::atomic<bool> raspuns{false};
    Rezolvitor raspunde;
  };
  struct Livrare {
    std::shared_ptr<Odata> odata;
    Raspuns raspuns;
  };
  auto odata = std::make_shared<Odata>();
  odata->raspunde = std::move(raspunde);
  return [odata](Raspuns raspuns) {
    if (odata->raspuns.exchange(true)) return;
    // Runs at once when called on the main thread inside the loop.
    g_main_context_invoke_full(
        nullptr, G_PRIORITY_DEFAULT,
        [](gpointer d) -> gboolean {
          auto* l = static_cast<Livrare*>(d);
          auto f = std::move(l->odata->raspunde);
          l->odata->raspunde = nullptr;
          if (f) f(std::move(l->raspuns));
          return G_SOURCE_REMOVE;
        },
        new Livrare{odata, std::move(raspuns)},
        [](gpointer d) { delete static_cast<Livrare*>(d); });
  };
}

void instaleaza_punte(Fereastra& fereastra, Punte punte) {
  auto* p = new StarePunte{punte, fereastra.eticheta, fereastra.fereastra, fereastra.vedere,
                           cheie_noua()};
  WebKitUserContentManager* continut = webkit_web_view_get_user_content_manager(fereastra.vedere);

  std::string sursa(sursa_punte);
  sursa.replace(sursa.find(loc_cheie), loc_cheie.size(), p->cheie);
  const std::string permise = std::string(origine_proprie) + "/*";
  const char* lista[] = {permise.c_str(), nullptr};
  WebKitUserScript* script =
      webkit_user_script_new(sursa.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, lista, nullptr);
  secret::sterge(sursa);
  webkit_user_content_manager_add_script(continut, script);
  webkit_user_script_unref(script);

  webkit_user_content_manager_register_script_message_handler_with_reply(continut, "ziri", nullptr);
  g_signal_connect_data(
      continut, "script-message-with-reply-received::ziri", G_CALLBACK(mesaj), p,
      [](gpointer d, GClosure*) { delete static_cast<StarePunte*>(d); }, GConnectFlags{});
}

}  // namespace ziri::shell
