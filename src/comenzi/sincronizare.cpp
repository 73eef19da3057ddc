#include <fmt/format.h>
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <unordered_map>

#include "comenzi/corpuri.h"
#include "comenzi/poarta.h"
#include "comenzi/poarta_server.h"

namespace ziri::comenzi {

namespace {

// Large enough that commits cost little, small enough that a store locked
// by this sync keeps the page's other writers waiting only briefly.
constexpr std::size_t kDocumentePeLot = 500;
// Documents a task of a batch seals: enough that a task outweighs its cost.
constexpr std::size_t kSigilatePeSarcina = 64;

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
  // most of a sync's time). A batch reads the local rows of its documents in
  // order, seals those to write on all cores, then writes them in order; a
  // failure commits what was written before it and is answered, so every
  // document before the failing one stays written, as one by one.
  for (std::size_t inceput = 0; inceput < listate; inceput += kDocumentePeLot) {
    const std::size_t sfarsit = std::min(listate, inceput + kDocumentePeLot);
    if (auto r = baza->incepe_tranzactia(); !r) co_return std::unexpected(r.error().text());
    std::optional<db::EroareBaza> eroare;
    std::vector<db::Document> de_scris;
    // A document listed twice in a batch meets its own earlier write.
    std::unordered_map<std::string, std::size_t> scris_in_lot;
    for (std::size_t i = inceput; i < sfarsit; ++i) {
      auto& d = (*lista)[i];
      std::optional<db::Document> local;
      if (auto it = scris_in_lot.find(d.id); it != scris_in_lot.end()) {
        local = de_scris[it->second];
      } else if (auto citit = baza->document(d.id); citit) {
        local = std::move(*citit);
      } else {
        eroare = citit.error();
        break;
      }
      if (!local)
        ++noi;
      else if (local->stare != stare_document::kDeSemnat)
        continue;
      auto nou = document_local(std::move(d), acum);
      // Unchanged on the server: not written again, so it keeps its time.
      if (local) {
        nou.actualizat = local->actualizat;
        if (nou == *local) continue;
        nou.actualizat = acum;
      }
      scris_in_lot[nou.id] = de_scris.size();
      de_scris.push_back(std::move(nou));
    }
    std::vector<db::Rez<db::DocumentSigilat>> sigilate(de_scris.size());
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, de_scris.size(), kSigilatePeSarcina),
                      [&](const tbb::blocked_range<std::size_t>& r) {
                        for (std::size_t i = r.begin(); i != r.end(); ++i)
                          sigilate[i] = baza->sigileaza(de_scris[i]);
                      });
    for (const auto& sigilat : sigilate) {
      if (!sigilat) {
        eroare = sigilat.error();
        break;
      }
      if (auto scris = baza->scrie_document(*sigilat); !scris) {
        eroare = scris.error();
        break;
      }
    }
    auto inchis = baza->incheie_tranzactia();
    if (eroare) co_return std::unexpected(eroare->text());
    if (!inchis) co_return std::unexpected(inchis.error().text());
  }
  baza->jurnal(fmt::format("sincronizare: {} documente, {} noi", listate, noi));
  co_return Json(noi);
}

}  // namespace ziri::comenzi
