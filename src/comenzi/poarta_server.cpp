/*
 * Serves the commands that call the server by storing their session. Each helper opens the store
 * through deschide_baza, which renews the last activity, reads or writes the `server`, `token` and
 * `cont` settings, and drops its Db on return. The session read here is what trateaza_eroare_api
 * clears and salveaza_autentificarea writes.
 */
#include "comenzi/poarta_server.h"

#include "comenzi/poarta.h"

namespace ziri::comenzi {

std::expected<SesiuneServer, std::string> sesiune_server(StareComuna& stare) {
  auto baza = deschide_baza(stare);
  if (!baza) return std::unexpected(baza.error());
  auto server = baza->citeste_setare(setare::kServer);
  if (!server) return std::unexpected(server.error().text());
  auto token = baza->citeste_setare(setare::kToken);
  if (!token) return std::unexpected(token.error().text());
  if (!*token) return std::unexpected(std::string(kNeautentificat));
  return SesiuneServer{server->value_or(""), std::move(**token)};
}

std::string trateaza_eroare_api(StareComuna& stare, api::EroareApi eroare) {
  if (!eroare.sesiune_expirata()) return eroare.text();
  // The answer stays "NEAUTENTIFICAT" even when the store cannot be opened and the token stays
  // stored. A failed delete is also ignored.
  if (auto baza = deschide_baza(stare)) {
    (void)baza->sterge_setare(setare::kToken);
    baza->jurnal(kJurnalSesiuneExpirata);
  }
  return std::string(kNeautentificat);
}

std::expected<void, std::string> salveaza_autentificarea(
    StareComuna& stare, std::string_view server, const api::RezultatAutentificare& rezultat) {
  const auto* acceptat = std::get_if<api::Autentificat>(&rezultat.valoare);
  if (!acceptat) return {};
  auto baza = deschide_baza(stare);
  if (!baza) return std::unexpected(baza.error());
  // One transaction: a new address must never end up paired with the old
  // token (which would then be sent to it), nor the reverse.
  auto scris = baza->in_tranzactie([&]() -> db::Rez<void> {
    if (auto r = baza->seteaza_setare(setare::kServer, server); !r) return r;
    if (auto r = baza->seteaza_setare(setare::kToken, acceptat->token); !r) return r;
    return baza->seteaza_setare(setare::kCont, acceptat->cont.serialize().dump());
  });
  if (!scris) return std::unexpected(scris.error().text());
  // Reached only once the transaction has committed, so a failed save leaves no journal line.
  baza->jurnal(kJurnalAutentificare);
  return {};
}

}  // namespace ziri::comenzi
