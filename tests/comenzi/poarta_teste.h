#pragma once
// The status read's gate with a store of the caller's own: deschide_baza's
// expiry check, without renewing the last activity.

#include <expected>
#include <string>

#include "comenzi/poarta.h"

namespace ziri::comenzi::teste {

inline std::expected<db::Db, std::string> deschide_baza_fara_atingere(StareComuna& stare) {
  auto cheie = stare.cheie_activa_fara_atingere();
  if (!cheie) return std::unexpected(std::string(kBlocat));
  auto conexiune = db::Db::deschide(stare.dosar_date / db::kNumeBaza);
  if (!conexiune) return std::unexpected(conexiune.error().text());
  return db::Db{std::move(*conexiune), std::move(*cheie)};
}

}  // namespace ziri::comenzi::teste
