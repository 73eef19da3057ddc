#pragma once
// The helpers of the commands that talk to the server: the stored session,
// what an API error becomes, and saving an accepted log-in.

#include <expected>
#include <string>
#include <string_view>
#include <utility>

#include "api/api.h"

namespace ziri {
struct StareComuna;
}

namespace ziri::comenzi {

// The journal lines of the server session.
inline constexpr std::string_view kJurnalSesiuneExpirata = "sesiunea pe server a expirat";
inline constexpr std::string_view kJurnalAutentificare = "autentificare reușită";

struct SesiuneServer {
  std::string server;  // as stored; empty when none is stored
  std::string token;
};

// Passes the gate; "BLOCAT", a store text, or "NEAUTENTIFICAT" without a token.
std::expected<SesiuneServer, std::string> sesiune_server(StareComuna& stare);

// SesiuneExpirata deletes the stored token (when the store can be opened),
// writes the journal line and answers "NEAUTENTIFICAT"; anything else answers
// its display text and stores nothing.
std::string trateaza_eroare_api(StareComuna& stare, api::EroareApi eroare);

// Necesita2FA: success at once, no gate. Autentificat: `server`, `token` and
// `cont` in one transaction (none of them when any fails), then the journal.
std::expected<void, std::string> salveaza_autentificarea(
    StareComuna& stare, std::string_view server, const api::RezultatAutentificare& rezultat);

}  // namespace ziri::comenzi
