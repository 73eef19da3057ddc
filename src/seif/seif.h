#pragma once
// The local vault: the data key, the PIN that wraps it, the key file that
// keeps it at rest, and the unlocked session that holds it in memory.
//
// Everything here works on bytes and files; nothing formats messages for the
// page beyond the display texts of EroareSeif.

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <expected>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "octeti/octeti.h"
#include "secret/secret.h"

namespace ziri::seif {

// Wrong PINs in a row that wipe the local data: the last one wipes.
inline constexpr std::uint32_t kIncercariMaxime = 8;
// A PIN's length, in digits.
inline constexpr std::size_t kPinMinim = 4;
inline constexpr std::size_t kPinMaxim = 12;
// The inactivity timeout, in minutes: its default and the range it is held to.
inline constexpr std::uint64_t kMinuteImplicite = 5;
inline constexpr std::uint64_t kMinuteMinime = 1;
inline constexpr std::uint64_t kMinuteMaxime = 120;

}  // namespace ziri::seif

namespace ziri {

// The 32-byte data key. Move-only: a copy is made only on purpose, with
// copie(), and every instance overwrites its bytes with zeros when dropped,
// replaced or moved from.
class CheieDate {
 public:
  static constexpr std::size_t kMarime = 32;

  CheieDate() noexcept;  // all zeros
  explicit CheieDate(std::span<const std::uint8_t, kMarime> octeti) noexcept;
  CheieDate(CheieDate&& alta) noexcept;
  CheieDate& operator=(CheieDate&& alta) noexcept;
  CheieDate(const CheieDate&) = delete;
  CheieDate& operator=(const CheieDate&) = delete;
  ~CheieDate();

  CheieDate copie() const noexcept;
  std::span<const std::uint8_t, kMarime> octeti() const noexcept { return octeti_; }
  void sterge() noexcept;  // zeros now, before the drop

 private:
  std::array<std::uint8_t, kMarime> octeti_;
};

// A mutex over a value, with a broken flag like a poisoned lock: a holder
// that leaves its section by an exception marks it broken. Later holders
// still get the lock and the value, and see the flag.
template <class T>
class MutexMarcat {
 public:
  explicit MutexMarcat(T valoare) : valoare_(std::move(valoare)) {}
  MutexMarcat(const MutexMarcat&) = delete;
  MutexMarcat& operator=(const MutexMarcat&) = delete;

  class Garda {
   public:
    explicit Garda(MutexMarcat& m)
        : m_(m), blocare_(m.mutex_), exceptii_(std::uncaught_exceptions()) {}
    ~Garda() {
      if (std::uncaught_exceptions() > exceptii_) m_.stricat_ = true;
    }
    Garda(const Garda&) = delete;
    Garda& operator=(const Garda&) = delete;

    bool stricat() const { return m_.stricat_; }
    T& operator*() { return m_.valoare_; }
    T* operator->() { return &m_.valoare_; }

   private:
    MutexMarcat& m_;
    std::unique_lock<std::mutex> blocare_;
    int exceptii_;
  };

  Garda blocheaza() { return Garda(*this); }

 private:
  std::mutex mutex_;
  bool stricat_ = false;  // guarded by mutex_
  T valoare_;
};

using CeasMonoton = std::chrono::steady_clock;

// The unlocked session: the data key and the instant of the last accepted
// activity. Absent means locked.
struct SesiuneDescuiata {
  CheieDate cheie_date;
  CeasMonoton::time_point ultima_activitate;
};

// The one application state, shared by reference with every command.
// Session operations never touch files, the database or the network, and
// take the minutes mutex only before (never together with) the session mutex.
struct StareComuna {
  explicit StareComuna(std::filesystem::path dosar);
  // For tests: the session reads time from `ceas` instead of the steady clock.
  StareComuna(std::filesystem::path dosar, std::function<CeasMonoton::time_point()> ceas);

  const std::filesystem::path dosar_date;
  MutexMarcat<std::optional<SesiuneDescuiata>> sesiune_locala;
  MutexMarcat<std::uint64_t> minute_inactivitate;

  // Timeout in whole seconds: minutes × 60 (wrapping), the default minutes'
  // when the minutes mutex is broken.
  std::uint64_t secunde_inactivitate();
  // Holds `cheie` with the activity instant now, replacing (and zeroing) a
  // held key. False, with `cheie` zeroed, when the session mutex is broken.
  bool retine_cheia(CheieDate cheie);
  // Zeros and drops the held key; nothing when broken or already locked.
  void uita_cheia();
  // A copy of the key and a renewed activity instant; none when locked,
  // broken, or expired (an expired key is zeroed and dropped here).
  std::optional<CheieDate> cheie_activa();
  // As cheie_activa, but never renews the activity instant.
  std::optional<CheieDate> cheie_activa_fara_atingere();
  // Whole seconds left (rounded down); none when locked, broken or expired.
  // Never forgets a key and never renews.
  std::optional<std::uint64_t> stare_blocare();

 private:
  std::optional<CheieDate> verifica(bool atinge);
  std::function<CeasMonoton::time_point()> ceas_;
};

}  // namespace ziri

namespace ziri::seif {

// The vault's error. text() gives the exact display text.
struct PinGresit {};
struct PinInvalid {};
struct PreaMulteIncercari {};
struct DateDeteriorate {
  std::string detaliu;
};
struct Criptare {};
struct ScriereFisier {
  std::string detaliu;  // the system's description of the failure, shown as is
};

struct EroareSeif {
  std::variant<PinGresit, PinInvalid, PreaMulteIncercari, DateDeteriorate, Criptare, ScriereFisier>
      fel;
  std::string text() const;
};

// The key file record; the three texts are base64 as the vault writes them.
struct FisierChei {
  std::uint8_t versiune = 1;
  std::string sare;
  std::string nonce;
  std::string cheie_invelita;
  std::uint32_t incercari_gresite = 0;

  // The record in `dosar`/chei.json, or none for every failure: missing,
  // unreadable, not UTF-8, or content the strict reader refuses. Removes the
  // temporary files that killed writes left (regular files named exactly
  // "chei.json." and six ASCII letters or digits), and nothing else.
  static std::optional<FisierChei> citeste(const std::filesystem::path& dosar);
  // Writes chei.json in `dosar` (created if missing) atomically: a crash
  // leaves the old or the new file, never a partial one, and a failed write
  // leaves no temporary file. Removes the leftovers as citeste() does.
  // Error: ScriereFisier.
  static std::expected<void, EroareSeif> scrie(const std::filesystem::path& dosar,
                                               const FisierChei& fisier);
  static std::expected<void, EroareSeif> scrie(StareComuna& stare, const FisierChei& fisier) {
    return scrie(stare.dosar_date, fisier);
  }
  // The exact bytes scrie() puts in the file.
  std::string serializeaza() const;
  // The strict reader of citeste(), on text already in memory.
  static std::optional<FisierChei> din_text(std::string_view text);
};

inline constexpr const char* kNumeFisierChei = "chei.json";

// kPinMinim to kPinMaxim characters, each an ASCII digit.
bool pin_valid(std::string_view pin);

struct SeifNou {
  FisierChei fisier;
  CheieDate cheie;
};

// Draws a new data key and wraps it under `pin`.
std::expected<SeifNou, EroareSeif> creeaza_seif(std::string_view pin);
// Wraps `cheie` under `pin` with a fresh salt and nonce, counter 0. Refuses a
// PIN that breaks the PIN rule with PinInvalid.
std::expected<FisierChei, EroareSeif> inveleste_cheia(const CheieDate& cheie, std::string_view pin);
// Unwraps the key. The PIN is tried as given; a counter of 8 or more is
// refused before anything is derived. A wrong PIN and a tampered wrapped key
// both give PinGresit.
std::expected<CheieDate, EroareSeif> despacheteaza_cheia(const FisierChei& fisier,
                                                         std::string_view pin);
// One stored blob: 12-byte nonce, ciphertext, 16-byte tag (28 bytes longer
// than `date`), fresh nonce each call.
std::expected<Octeti, EroareSeif> cifreaza(const CheieDate& cheie,
                                           std::span<const std::uint8_t> date);
std::expected<Octeti, EroareSeif> descifreaza(const CheieDate& cheie,
                                              std::span<const std::uint8_t> blob);

// The same blob format, made or read in pieces, for files too large to hold
// twice. The size of the blob for `marime` bytes of data:
std::size_t marime_blob(std::size_t marime);
// Hands `scrie` the whole blob in order, in pieces of at most a few MiB
// (nonce, ciphertext, tag); a false from `scrie` stops the work and gives
// Criptare, so the caller keeps its own error.
std::expected<void, EroareSeif> cifreaza_in_bucati(
    const CheieDate& cheie, std::span<const std::uint8_t> date,
    const std::function<bool(std::span<const std::uint8_t>)>& scrie);
// Reads a blob of `marime` bytes through `citeste(deplasare, iesire)` (false:
// stop, Criptare) and hands the clear bytes to `primeste` in pieces of
// kBucataClara bytes, the last one shorter. The tag is checked only after the
// last piece: on DateDeteriorate the caller drops what it was given.
inline constexpr std::size_t kBucataClara = 3 << 20;  // a multiple of 3: base64 per piece
std::expected<void, EroareSeif> descifreaza_in_bucati(
    const CheieDate& cheie, std::size_t marime,
    const std::function<bool(std::size_t, std::span<std::uint8_t>)>& citeste,
    const std::function<void(std::span<const std::uint8_t>)>& primeste);

// The same blob made where the data lies, for a file too large to hold
// twice: `date` grows by marime_blob(0) bytes and becomes its blob, and
// descifreaza_pe_loc turns such a blob back into its data. On an error of
// either the buffer's bytes are lost.
std::expected<void, EroareSeif> cifreaza_pe_loc(const CheieDate& cheie, Octeti& date);
std::expected<void, EroareSeif> descifreaza_pe_loc(const CheieDate& cheie, Octeti& blob);

// Standard base64 with "=" padding; the decoder refuses non-canonical input
// (wrong padding, non-zero trailing bits, any other character).
std::string base64(std::span<const std::uint8_t> date);
// Appends the base64 of `date` to `iesire`; pieces whose sizes are multiples
// of 3 (but the last) appended in turn give the base64 of the whole.
void adauga_base64(std::string& iesire, std::span<const std::uint8_t> date);
inline constexpr std::size_t marime_base64(std::size_t n) { return (n + 2) / 3 * 4; }
std::optional<Octeti> din_base64(std::string_view text);

// Creates the data folder (and its missing parents) and keeps it readable by
// its owner only (0700), also when it already existed with a wider mode.
// Errors are ignored: the later file operations fail with their own texts.
void pregateste_dosarul(const std::filesystem::path& dosar) noexcept;

}  // namespace ziri::seif
