#pragma once
// The status read's gate with a store of the caller's own: deschide_baza's
// expiry check, without renewing the last activity.

#include <expected>
#include <optional>
#include <string>

#include "comenzi/poarta.h"

namespace ziri::comenzi {

// The store opened with `cheie` (defined beside deschide_baza, which passes
// the active key): "BLOCAT" without a key, else the store's error text.
std::expected<db::Db, std::string> deschide_cu(StareComuna& stare, std::optional<CheieDate> cheie);

namespace teste {

inline std::expected<db::Db, std::string> deschide_baza_fara_atingere(StareComuna& stare) {
  return deschide_cu(stare, stare.cheie_activa_fara_atingere());
}

}  // namespace teste

}  // namespace ziri::comenzi
