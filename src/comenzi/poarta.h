#pragma once
// The gate to the local store and the helpers that the command bodies share.
// Every use of the store passes the gate: locked (or just expired) answers
// "BLOCAT" without touching the disk; otherwise the caller gets a Db of its
// own, with its own copy of the data key, for one step.

#include <cstdint>
#include <expected>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "db/db.h"
#include "seif/seif.h"

namespace ziri::comenzi {

inline constexpr std::string_view kBlocat = "BLOCAT";
inline constexpr std::string_view kNeautentificat = "NEAUTENTIFICAT";

// The keys of the store's settings.
namespace setare {
inline constexpr std::string_view kServer = "server";
inline constexpr std::string_view kToken = "token";  // the server session's
inline constexpr std::string_view kCont = "cont";    // the account, as Cont::serialize
inline constexpr std::string_view kMinuteInactivitate = "minute_inactivitate";
inline constexpr std::string_view kDosarScanuri = "dosar_scanuri";
}  // namespace setare

// A stored document's states, in the order a document goes through them.
namespace stare_document {
inline constexpr std::string_view kDeSemnat = "de_semnat";
inline constexpr std::string_view kAcceptat = "acceptat";
inline constexpr std::string_view kSemnatLocal = "semnat_local";
inline constexpr std::string_view kTrimis = "trimis";
inline constexpr std::string_view kEroare = "eroare";  // the upload failed
}  // namespace stare_document

// The kinds of a document's stored files.
namespace fel_fisier {
inline constexpr std::string_view kOriginal = "original";
inline constexpr std::string_view kSemnat = "semnat";
}  // namespace fel_fisier

// Renews the last activity; "BLOCAT", or the store's error text.
std::expected<db::Db, std::string> deschide_baza(StareComuna& stare);
// The status poll's read: the same expiry check as deschide_baza, but it
// never renews the last activity, and it runs over a connection kept open
// from one call to the next (the page polls every second). `citeste` gets
// the store with the caller's own key copy. "BLOCAT", or the store's error
// text, when it cannot run.
std::expected<void, std::string> citeste_pentru_stare(StareComuna& stare,
                                                      const std::function<void(db::Db&)>& citeste);

// The answer of semneaza_documente, built up during the call.
struct RezultatSemnare {
  std::uint64_t semnate = 0;
  std::uint64_t esuate = 0;
  std::vector<std::string> mesaje;

  nlohmann::ordered_json serialize() const;
};

// Counts the failure and its message "{id}: {eroare}" first, then marks the
// stored document "eroare"; a store that cannot be reached is ignored.
void marcheaza_esuat(StareComuna& stare, RezultatSemnare& rezultat, std::string_view id,
                     std::string_view eroare);

// Removes the database with its -wal and -shm, ignoring every file error.
void sterge_baza(const std::filesystem::path& dosar_date);

// Locks, then removes the key file first, so that from that instant the data
// cannot be read whatever a kill leaves (a store without its key goes when
// the next PIN is set), then the database as sterge_baza. Ignores every file
// error; callers that care check what is left.
void sterge_datele_locale(StareComuna& stare);

}  // namespace ziri::comenzi
