/*
 * Both log-in commands share one coroutine. It builds an API client for the given server, awaits a
 * single authentication step, saves the result with salveaza_autentificarea, and answers with that
 * result serialized. The public bodies differ only in the request they start. A client, server or
 * saving error ends the task with its text.
 */
#include "comenzi/corpuri.h"
#include "comenzi/poarta_server.h"
#include "seif/seif.h"

namespace ziri::comenzi {

namespace {

template <class Pas>
Sarcina autentificare(StareComuna& stare, const std::string& server, Pas pas) {
  auto client = api::ClientApi::nou(server);
  if (!client) co_return std::unexpected(client.error().text());
  auto rezultat = co_await la_server<api::RezultatAutentificare>(
      [&](auto gata) { pas(*client, std::move(gata)); });
  if (!rezultat) co_return std::unexpected(rezultat.error().text());
  // The result is saved before answering, so a result the store refused is reported as an error,
  // never returned.
  if (auto salvat = salveaza_autentificarea(stare, server, *rezultat); !salvat)
    co_return std::unexpected(salvat.error());
  co_return rezultat->serialize();
}

}  // namespace

// The password and the code wipe themselves when the call ends, whatever its path.
Sarcina autentifica(StareComuna& stare, std::string server, std::string email,
                    secret::Secret parola) {
  co_return co_await autentificare(stare, server, [&](const api::ClientApi& c, auto gata) {
    c.autentifica_la_server(email, parola.vedere(), std::move(gata));
  });
}

Sarcina verifica_cod(StareComuna& stare, std::string server, std::string email,
                     secret::Secret parola, secret::Secret cod) {
  co_return co_await autentificare(stare, server, [&](const api::ClientApi& client, auto gata) {
    client.verifica_codul(email, parola.vedere(), cod.vedere(), std::move(gata));
  });
}

}  // namespace ziri::comenzi
