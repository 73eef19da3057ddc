#include "comenzi/poarta.h"

#include <fmt/format.h>

#include <system_error>

namespace ziri::comenzi {

namespace {

std::expected<db::Db, std::string> deschide_cu(StareComuna& stare, std::optional<CheieDate> cheie) {
  if (!cheie) return std::unexpected(std::string(kBlocat));
  auto conexiune = db::Db::deschide(stare.dosar_date / db::kNumeBaza);
  if (!conexiune) return std::unexpected(conexiune.error().text());  // the copy zeros itself
  return db::Db{std::move(*conexiune), std::move(*cheie)};
}

}  // namespace

std::expected<db::Db, std::string> deschide_baza(StareComuna& stare) {
  return deschide_cu(stare, stare.cheie_activa());
}

std::expected<db::Db, std::string> deschide_baza_fara_atingere(StareComuna& stare) {
  return deschide_cu(stare, stare.cheie_activa_fara_atingere());
}

nlohmann::ordered_json RezultatSemnare::serialize() const {
  nlohmann::ordered_json o = nlohmann::ordered_json::object();
  o["semnate"] = semnate;
  o["esuate"] = esuate;
  o["mesaje"] = mesaje;
  return o;
}

void marcheaza_esuat(StareComuna& stare, RezultatSemnare& rezultat, std::string_view id,
                     std::string_view eroare) {
  rezultat.esuate += 1;
  rezultat.mesaje.push_back(fmt::format("{}: {}", id, eroare));
  auto baza = deschide_baza(stare);
  if (!baza) return;
  (void)baza->seteaza_starea(id, "eroare", std::string(eroare));
}

void sterge_baza(const std::filesystem::path& dosar_date) {
  auto baza = (dosar_date / db::kNumeBaza).string();
  std::error_code ignorat;
  for (const auto& cale : {baza, baza + "-wal", baza + "-shm"})
    std::filesystem::remove(cale, ignorat);
}

void sterge_datele_locale(StareComuna& stare) {
  stare.uita_cheia();
  sterge_baza(stare.dosar_date);
  std::error_code ignorat;
  std::filesystem::remove(stare.dosar_date / seif::kNumeFisierChei, ignorat);
}

}  // namespace ziri::comenzi
