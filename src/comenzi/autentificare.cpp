#include "comenzi/corpuri.h"
#include "comenzi/poarta_server.h"
#include "seif/seif.h"

namespace ziri::comenzi {

namespace {

// The password and the code are wiped when the call ends, whatever its path.
struct Sterge {
  std::string& text;
  ~Sterge() { seif::curata_text(text); }
};

template <class Pas>
Rezultat autentificare(StareComuna& stare, const std::string& server, Pas pas) {
  auto client = api::ClientApi::nou(server);
  if (!client) return std::unexpected(text_eroare_api(client.error()));
  auto rezultat = pas(*client);
  if (!rezultat) return std::unexpected(text_eroare_api(rezultat.error()));
  if (auto salvat = salveaza_autentificarea(stare, server, *rezultat); !salvat)
    return std::unexpected(salvat.error());
  return rezultat->serialize();
}

}  // namespace

Rezultat autentifica(StareComuna& stare, std::string server, std::string email, std::string parola) {
  Sterge s{parola};
  return autentificare(stare, server, [&](const api::ClientApi& c) {
    return c.autentifica_la_server(email, parola);
  });
}

Rezultat verifica_cod(StareComuna& stare, std::string server, std::string email, std::string parola,
                      std::string cod) {
  Sterge s{parola}, c{cod};
  return autentificare(stare, server, [&](const api::ClientApi& client) {
    return client.verifica_codul(email, parola, cod);
  });
}

}  // namespace ziri::comenzi
