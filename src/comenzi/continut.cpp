#include "comenzi/corpuri.h"
#include "comenzi/poarta.h"
#include "comenzi/poarta_server.h"

namespace ziri::comenzi {

Sarcina continut_document(StareComuna& stare, std::string id) {
  {
    auto baza = deschide_baza(stare);
    if (!baza) co_return std::unexpected(baza.error());
    auto stocat = baza->fisier(id, fel_fisier::kOriginal);
    if (!stocat) co_return std::unexpected(stocat.error().text());
    if (*stocat) co_return Json(seif::base64(**stocat));
  }
  auto sesiune = sesiune_server(stare);
  if (!sesiune) co_return std::unexpected(sesiune.error());
  auto client = api::ClientApi::nou(sesiune->server);
  if (!client) co_return std::unexpected(client.error().text());
  auto pdf = co_await la_server<Octeti>(
      [&](auto gata) { client->descarca_document(sesiune->token, id, std::move(gata)); });
  if (!pdf) co_return std::unexpected(trateaza_eroare_api(stare, std::move(pdf.error())));

  // The gate again: the data may have locked during the download.
  auto baza = deschide_baza(stare);
  if (!baza) co_return std::unexpected(baza.error());
  if (auto salvat = baza->salveaza_fisier(id, fel_fisier::kOriginal, *pdf); !salvat)
    co_return std::unexpected(salvat.error().text());
  co_return Json(seif::base64(*pdf));
}

}  // namespace ziri::comenzi
