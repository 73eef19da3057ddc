#include <fmt/format.h>

#include "comenzi/corpuri.h"
#include "comenzi/poarta.h"
#include "comenzi/poarta_server.h"

namespace ziri::comenzi {

namespace {

// Large enough that commits cost little, small enough that a store locked
// by this sync keeps the page's other writers waiting only briefly.
constexpr std::size_t kDocumentePeLot = 500;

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
  // The writes go in batches of one commit each (a commit per document was
  // most of a sync's time); a failure commits what its batch wrote before it
  // is answered, so the documents before it stay written.
  std::size_t in_lot = 0;
  auto incheie_lotul = [&]() -> db::Rez<void> {
    if (in_lot == 0) return {};
    in_lot = 0;
    return baza->incheie_tranzactia();
  };
  auto esec = [&](const db::EroareBaza& e) {
    (void)incheie_lotul();
    return std::unexpected(e.text());
  };
  for (auto& d : *lista) {
    if (in_lot == kDocumentePeLot)
      if (auto r = incheie_lotul(); !r) co_return std::unexpected(r.error().text());
    if (in_lot == 0)
      if (auto r = baza->incepe_tranzactia(); !r) co_return esec(r.error());
    ++in_lot;
    auto local = baza->document(d.id);
    if (!local) co_return esec(local.error());
    if (!*local)
      ++noi;
    else if ((*local)->stare != stare_document::kDeSemnat)
      continue;
    auto nou = document_local(std::move(d), acum);
    // Unchanged on the server: not written again, so it keeps its time.
    if (*local) {
      nou.actualizat = (*local)->actualizat;
      if (nou == **local) continue;
      nou.actualizat = acum;
    }
    if (auto scris = baza->salveaza_document(nou); !scris) co_return esec(scris.error());
  }
  if (auto r = incheie_lotul(); !r) co_return std::unexpected(r.error().text());
  baza->jurnal(fmt::format("sincronizare: {} documente, {} noi", listate, noi));
  co_return Json(noi);
}

}  // namespace ziri::comenzi
