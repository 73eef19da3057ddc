#include "comenzi/poarta.h"

#include <fmt/format.h>
#include <sys/stat.h>

#include <mutex>
#include <system_error>
#include <tuple>

namespace ziri::comenzi {

namespace {

// The file at a path as far as a kept connection cares: which file it is and
// whether it was written since.
using Identitate = std::tuple<dev_t, ino_t, off_t, std::int64_t, long>;

std::optional<Identitate> identitate(const std::filesystem::path& cale) {
  struct stat st {};
  if (::stat(cale.c_str(), &st) != 0) return std::nullopt;
  return Identitate{st.st_dev, st.st_ino, st.st_size, st.st_mtim.tv_sec, st.st_mtim.tv_nsec};
}

// The status poll's connection. Opened for every poll, the store cost
// SQLite's setup and, as the last connection closed, the creation and removal
// of its -wal and -shm files, once a second for as long as the page is
// unlocked. A kept connection reads what is committed as a fresh one would
// (each statement is its own read transaction). It holds no key, and it is
// opened again when the file at its path is not the one it has open, or was
// written since (deleted, replaced or rewritten by anything but SQLite's
// write-ahead log), and dropped when the store is deleted here.
struct ConexiunePastrata {
  std::mutex mutex;
  std::filesystem::path cale;            // guarded by mutex
  std::optional<Identitate> identitate;  // guarded by mutex
  db::Conexiune conexiune;               // guarded by mutex
};

// Never destroyed: the process ends without running destructors.
ConexiunePastrata& pastrata() {
  static auto* p = new ConexiunePastrata;
  return *p;
}

}  // namespace

std::expected<void, std::string> citeste_pentru_stare(StareComuna& stare,
                                                      const std::function<void(db::Db&)>& citeste) {
  auto cheie = stare.cheie_activa_fara_atingere();
  if (!cheie) return std::unexpected(std::string(kBlocat));
  const auto cale = stare.dosar_date / db::kNumeBaza;
  auto& p = pastrata();
  std::lock_guard blocare(p.mutex);
  auto acum = identitate(cale);
  if (!p.conexiune || p.cale != cale || !acum || acum != p.identitate) {
    p.conexiune.reset();
    auto conexiune = db::Db::deschide(cale);
    if (!conexiune) return std::unexpected(conexiune.error().text());  // the copy zeros itself
    p.conexiune = std::move(*conexiune);
    p.cale = cale;
    p.identitate = identitate(cale);
  }
  db::Db baza{std::move(p.conexiune), std::move(*cheie)};
  citeste(baza);
  p.conexiune = std::move(baza.conexiune);
  return {};
}

// Also the tests' way to open the store without renewing the last activity
// (tests/comenzi/poarta_teste.h).
std::expected<db::Db, std::string> deschide_cu(StareComuna& stare, std::optional<CheieDate> cheie) {
  if (!cheie) return std::unexpected(std::string(kBlocat));
  auto conexiune = db::Db::deschide(stare.dosar_date / db::kNumeBaza);
  if (!conexiune) return std::unexpected(conexiune.error().text());  // the copy zeros itself
  return db::Db{std::move(*conexiune), std::move(*cheie)};
}

std::expected<db::Db, std::string> deschide_baza(StareComuna& stare) {
  return deschide_cu(stare, stare.cheie_activa());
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
  (void)baza->seteaza_starea(id, stare_document::kEroare, std::string(eroare));
}

void sterge_baza(const std::filesystem::path& dosar_date) {
  {
    auto& p = pastrata();
    std::lock_guard blocare(p.mutex);
    if (p.cale == dosar_date / db::kNumeBaza) p.conexiune.reset();
  }
  auto baza = (dosar_date / db::kNumeBaza).string();
  std::error_code ignorat;
  for (const auto& cale : {baza, baza + "-wal", baza + "-shm"})
    std::filesystem::remove(cale, ignorat);
}

void sterge_datele_locale(StareComuna& stare) {
  stare.uita_cheia();
  std::error_code ignorat;
  std::filesystem::remove(stare.dosar_date / seif::kNumeFisierChei, ignorat);
  sterge_baza(stare.dosar_date);
}

}  // namespace ziri::comenzi
