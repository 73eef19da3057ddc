// The program's fixed description.
#include "config/context.h"

#include "config/intern.h"
#include "versiune.h"

namespace ziri::context {
namespace {

// The web view's asset origin stays in img-src as the configured policy
// names it, although the program serves no asset protocol. The viewer's
// frame loads a document from our own origin (ziri://localhost/document/…).
constexpr std::string_view politica =
    "default-src 'self'; img-src 'self' asset: http://asset.localhost data: blob:; "
    "object-src blob:; frame-src 'self' blob:; style-src 'self' 'unsafe-inline'";

}  // namespace

Context genereaza_context(const TabelaActive& active) {
  Context c;
  c.identitate = Identitate{
      .nume_produs = "ZULVO Ziri",
      .versiune = versiune,
      .versiune_numerica = {versiune_majora, versiune_minora, versiune_corectie},
      .nume_pachet = "zulvo-desk",
      .autori = "ZULVO",
      .descriere = "ZULVO Ziri — semnarea electronică a documentelor ZULVO",
      .identificator = "ro.zulvo.ziri",
  };
  c.ferestre.push_back(Fereastra{
      .eticheta = "main",
      .pagina = "index.html",
      .titlu = "ZULVO Ziri",
      .latime = 1280,
      .inaltime = 860,
      .latime_minima = 980,
      .inaltime_minima = 640,
      .creata_la_pornire = true,
  });
  c.csp = politica;
  c.active = active;
  c.icoana = Icoana{32, 32, icoana_32_rgba};
  c.permisiuni = Permisiuni{comenzi_platforma_permise(), "main"};
  return c;
}

}  // namespace ziri::context
