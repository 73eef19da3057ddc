#include "comenzi/corpuri.h"
#include "comenzi/poarta.h"
#include "comenzi/poarta_server.h"

namespace ziri::comenzi {

Rezultat continut_document(StareComuna& stare, std::string id) {
  {
    auto baza = deschide_baza(stare);
    if (!baza) return std::unexpected(baza.error());
    auto stocat = baza->fisier(id, "original");
    if (!stocat) return std::unexpected(text_eroare_baza(stocat.error()));
    if (*stocat) return Json(seif::base64(**stocat));
  }
  auto sesiune = sesiune_server(stare);
  if (!sesiune) return std::unexpected(sesiune.error());
  auto client = api::ClientApi::nou(sesiune->server);
  if (!client) return std::unexpected(text_eroare_api(client.error()));
  auto pdf = client->descarca_document(sesiune->token, id);
  if (!pdf) return std::unexpected(trateaza_eroare_api(stare, std::move(pdf.error())));

  // The gate again: the data may have locked during the download.
  auto baza = deschide_baza(stare);
  if (!baza) return std::unexpected(baza.error());
  std::span<const std::uint8_t> octeti(reinterpret_cast<const std::uint8_t*>(pdf->data()), pdf->size());
  if (auto salvat = baza->salveaza_fisier(id, "original", octeti); !salvat)
    return std::unexpected(text_eroare_baza(salvat.error()));
  return Json(seif::base64(octeti));
}

}  // namespace ziri::comenzi
