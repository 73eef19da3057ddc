// The application: GTK start, the windows of the context, the setup hook and
// the event loop.
#include <fmt/format.h>
#include <glib.h>

#include <cstdio>
#include <cstdlib>

#include "rulare/rulare.h"
#include "shell/intern.h"

namespace ziri::shell {
namespace {

// What the bridge of every window needs for the rest of the process.
struct Ruleaza {
  std::unique_ptr<Aplicatie> aplicatie;
  std::vector<Plugin> pluginuri;
  Comenzi comenzi;
  std::vector<Fereastra> ferestre;
  Schema schema;
};

}  // namespace

void oprire_fatala(const std::string& mesaj) {
  fmt::print(stderr, "{}\n", mesaj);
  std::fflush(nullptr);
  std::_Exit(101);
}

Aplicatie::Aplicatie(context::Context context, std::unique_ptr<rulare::Runtime> rulare)
    : context_(std::move(context)), rulare_(std::move(rulare)) {}

Aplicatie::~Aplicatie() = default;

std::expected<std::filesystem::path, std::string> Aplicatie::dosar_date() const {
  const char* baza = g_get_user_data_dir();
  if (!baza || !*baza)
    return std::unexpected(std::string("folderul de date al utilizatorului nu are nume"));
  if (context_.identitate.identificator.empty())
    return std::unexpected(std::string("aplicația nu are identificator"));
  return std::filesystem::path(baza) / std::string(context_.identitate.identificator);
}

Constructor& Constructor::plugin(Plugin p) {
  pluginuri_.push_back(std::move(p));
  return *this;
}

Constructor& Constructor::la_pornire(LaPornire f) {
  la_pornire_ = std::move(f);
  return *this;
}

Constructor& Constructor::comenzi(Comenzi f) {
  comenzi_ = std::move(f);
  return *this;
}

Constructor& Constructor::adresa(std::string prefix, Adresa f) {
  adrese_.emplace_back(std::move(prefix), std::move(f));
  return *this;
}

Constructor& Constructor::automatizare(bool da) {
  automatizare_ = da;
  return *this;
}

std::string Constructor::ruleaza(context::Context context) {
  // WebDriver reaches the program through the inspector server it names in
  // WEBKIT_INSPECTOR_SERVER, so only an automated run keeps the variables.
  if (!automatizare_) uita_inspectorul_la_distanta();
  picteaza_pe_procesor();
  if (!gtk_init_check(nullptr, nullptr)) return "GTK nu poate deschide ecranul";

  // Lives until the process ends; never destroyed, so that no task still
  // running is waited for or cut off by a destructor.
  auto* r = new Ruleaza{
      std::make_unique<Aplicatie>(std::move(context), std::make_unique<rulare::Runtime>()),
      std::move(pluginuri_),
      std::move(comenzi_),
      {},
      {}};
  r->schema = Schema{r->aplicatie.get(), std::move(adrese_)};
  const auto& ctx = r->aplicatie->context();

  caret_fara_clipire();
  WebKitWebContext* web = webkit_web_context_get_default();
  inregistreaza_schema(web, r->schema);
  refuza_descarcarile(web);
  // The page is Romanian: what the web view writes itself (form validation
  // hints, the PDF viewer's toolbar) follows this list, not the locale.
  const char* limbi[] = {"ro", nullptr};
  webkit_web_context_set_preferred_languages(web, limbi);

  r->ferestre.reserve(ctx.ferestre.size());
  for (const auto& config : ctx.ferestre) {
    if (!config.creata_la_pornire) continue;
    auto f = creeaza_fereastra(config, ctx.icoana, web, automatizare_);
    if (!f) oprire_fatala("Failed to setup app: " + f.error());
    auto& fereastra = r->ferestre.emplace_back(std::move(*f));
    instaleaza_politica(fereastra.vedere);
    instaleaza_punte(fereastra, Punte{r->aplicatie.get(), &r->comenzi, &r->pluginuri});
    g_signal_connect(fereastra.fereastra, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    webkit_web_view_load_uri(fereastra.vedere,
                             fmt::format("{}/{}", origine_proprie, config.pagina).c_str());
    gtk_widget_show_all(GTK_WIDGET(fereastra.fereastra));
    gtk_window_present(fereastra.fereastra);
  }

  if (automatizare_ && !r->ferestre.empty())
    permite_automatizarea(web, ctx, r->ferestre.front().vedere);

  // The page's calls arrive through the event loop, so the hook has
  // registered the state before the first one is served.
  if (la_pornire_) la_pornire_(*r->aplicatie);
  gtk_main();

  // The loop ends with the window: the process ends here, with nothing run
  // at exit (no destructors, no flush of application data).
  std::fflush(nullptr);
  std::_Exit(0);
}

}  // namespace ziri::shell
