// The shell plugin: "open" hands a web, mail or telephone address to the
// system's default handler. Local paths, other schemes and a chosen program
// are refused, so the page can never start a program through it.
#include <fmt/format.h>

#include "shell/intern.h"

namespace ziri::shell {
namespace {

bool trateaza(ApelPlugin& a) {
  if (a.comanda != "open") return false;
  const auto& arg = a.argumente;
  auto cale = arg.is_object() ? arg.find("path") : arg.end();
  if (!arg.is_object() || cale == arg.end() || !cale->is_string()) {
    a.rezolva({false, "invalid args `path` for command `open`: expected a string"});
    return true;
  }
  auto cu = arg.find("with");
  std::string adresa = cale->get<std::string>();
  if (!deschidere_externa_permisa(adresa) || (cu != arg.end() && !cu->is_null())) {
    a.rezolva(
        {false,
         "adresa nu poate fi deschisă: sunt permise doar adresele web, de e-mail și de telefon"});
    return true;
  }
  GError* eroare = nullptr;
  if (gtk_show_uri_on_window(a.fereastra, adresa.c_str(), GDK_CURRENT_TIME, &eroare)) {
    a.rezolva({true, "null"});
  } else {
    a.rezolva({false, eroare ? eroare->message : "adresa nu a putut fi deschisă"});
    g_clear_error(&eroare);
  }
  return true;
}

}  // namespace

Plugin plugin_shell() {
  return Plugin{std::make_shared<Plugin::Impl>(Plugin::Impl{"shell", trateaza})};
}

}  // namespace ziri::shell
