#include "comenzi/comenzi.h"
#include "comenzi/corpuri.h"
#include "comenzi/poarta.h"
#include "comenzi/poarta_server.h"

namespace ziri::comenzi {

namespace {

// The answer's base64 is written straight into the one buffer that goes on
// to the bridge, with room for the quotes and the envelope it gets there.
void rezerva_raspunsul(std::string& text, std::size_t marime) {
  text.reserve(seif::marime_base64(marime) + apel::kLocPlic);
}

}  // namespace

asio::awaitable<std::expected<Octeti, std::string>> descarca_originalul(StareComuna& stare,
                                                                        const std::string& id) {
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
  co_return std::move(*pdf);
}

Sarcina continut_document(StareComuna& stare, std::string id) {
  {
    auto baza = deschide_baza(stare);
    if (!baza) co_return std::unexpected(baza.error());
    std::string text;
    bool inceput = false;
    // Piece by piece: the stored file is never whole in memory, decrypted or not.
    auto stocat =
        baza->citeste_fisier(id, fel_fisier::kOriginal, [&](auto bucata, std::size_t marime) {
          if (!std::exchange(inceput, true)) rezerva_raspunsul(text, marime);
          seif::adauga_base64(text, bucata);
        });
    if (!stocat) co_return std::unexpected(stocat.error().text());
    if (*stocat) co_return Json(std::move(text));
  }
  auto pdf = co_await descarca_originalul(stare, id);
  if (!pdf) co_return std::unexpected(std::move(pdf.error()));
  std::string text;
  rezerva_raspunsul(text, pdf->size());
  seif::adauga_base64(text, *pdf);
  Octeti().swap(*pdf);
  co_return Json(std::move(text));
}

}  // namespace ziri::comenzi
