#include <fmt/format.h>

#include "comenzi/corpuri.h"
#include "comenzi/poarta.h"
#include "comenzi/poarta_server.h"

namespace ziri::comenzi {

namespace {

db::Document document_local(api::DocumentServer d, std::int64_t acum) {
  return db::Document{std::move(d.id),
                      std::move(d.tip),
                      std::move(d.tip_eticheta),
                      std::move(d.titlu),
                      std::move(d.copil),
                      std::move(d.scoala),
                      std::move(d.numar),
                      std::move(d.data),
                      std::move(d.fisier),
                      std::move(d.mime),
                      d.marime,
                      std::string(stare_document::kDeSemnat),
                      std::nullopt,
                      acum};
}

}  // namespace

Sarcina sincronizeaza(StareComuna& stare) {
  auto sesiune = sesiune_server(stare);
  if (!sesiune) co_return std::unexpected(sesiune.error());
  auto client = api::ClientApi::nou(sesiune->server);
  if (!client) co_return std::unexpected(client.error().text());
  auto lista = co_await la_server<std::vector<api::DocumentServer>>(
      [&](auto gata) { client->documente_de_semnat(sesiune->token, std::move(gata)); });
  if (!lista) co_return std::unexpected(trateaza_eroare_api(stare, std::move(lista.error())));

  auto baza = deschide_baza(stare);
  if (!baza) co_return std::unexpected(baza.error());
  const std::int64_t acum = db::acum();
  const std::size_t listate = lista->size();
  std::uint64_t noi = 0;
  for (auto& d : *lista) {
    auto local = baza->document(d.id);
    if (!local) co_return std::unexpected(local.error().text());
    if (!*local)
      ++noi;
    else if ((*local)->stare != stare_document::kDeSemnat)
      continue;
    if (auto scris = baza->salveaza_document(document_local(std::move(d), acum)); !scris)
      co_return std::unexpected(scris.error().text());
  }
  baza->jurnal(fmt::format("sincronizare: {} documente, {} noi", listate, noi));
  co_return Json(noi);
}

}  // namespace ziri::comenzi
