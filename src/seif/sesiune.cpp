// The unlocked session. There is no timer: expiry is found by whichever
// check runs next. While the session mutex is held nothing but a clock
// reading and a 32-byte copy or overwrite happens.
#include "seif/seif.h"

namespace ziri {

namespace {
CeasMonoton::time_point ceas_sistem() { return CeasMonoton::now(); }
}  // namespace

StareComuna::StareComuna(std::filesystem::path dosar)
    : StareComuna(std::move(dosar), ceas_sistem) {}

StareComuna::StareComuna(std::filesystem::path dosar, std::function<CeasMonoton::time_point()> ceas)
    : dosar_date(std::move(dosar)),
      sesiune_locala(std::nullopt),
      minute_inactivitate(seif::kMinuteImplicite),
      ceas_(std::move(ceas)) {}

std::uint64_t StareComuna::secunde_inactivitate() {
  auto minute = minute_inactivitate.blocheaza();
  if (minute.stricat()) return seif::kMinuteImplicite * 60;
  return *minute * 60;  // wraps modulo 2^64 by intent
}

bool StareComuna::retine_cheia(CheieDate cheie) {
  auto sesiune = sesiune_locala.blocheaza();
  if (sesiune.stricat()) {
    cheie.sterge();
    return false;
  }
  auto acum = ceas_();
  if (sesiune->has_value()) {
    (*sesiune)->cheie_date.sterge();
    (*sesiune)->cheie_date = std::move(cheie);
    (*sesiune)->ultima_activitate = acum;
  } else {
    sesiune->emplace(SesiuneDescuiata{std::move(cheie), acum});
  }
  return true;
}

void StareComuna::uita_cheia() {
  auto sesiune = sesiune_locala.blocheaza();
  if (sesiune.stricat()) return;
  sesiune->reset();  // the key's destructor zeros it
}

namespace {

using Durata = CeasMonoton::duration;

// Elapsed time since the last activity, never negative.
Durata scurs(CeasMonoton::time_point acum, CeasMonoton::time_point ultima) {
  return acum > ultima ? acum - ultima : Durata::zero();
}

bool expirat(Durata trecut, std::uint64_t secunde) {
  // Compared in nanoseconds of the clock; a timeout too large to represent
  // can never be exceeded.
  using std::chrono::duration_cast;
  using std::chrono::seconds;
  auto limita_max = duration_cast<seconds>(Durata::max()).count();
  if (secunde >= static_cast<std::uint64_t>(limita_max)) return false;
  return trecut > duration_cast<Durata>(seconds(static_cast<std::int64_t>(secunde)));
}

}  // namespace

std::optional<CheieDate> StareComuna::verifica(bool atinge) {
  auto timeout = secunde_inactivitate();  // minutes mutex released before the session's
  auto sesiune = sesiune_locala.blocheaza();
  if (sesiune.stricat() || !sesiune->has_value()) return std::nullopt;
  auto acum = ceas_();
  if (expirat(scurs(acum, (*sesiune)->ultima_activitate), timeout)) {
    sesiune->reset();
    return std::nullopt;
  }
  if (atinge) (*sesiune)->ultima_activitate = ceas_();
  return (*sesiune)->cheie_date.copie();
}

std::optional<CheieDate> StareComuna::cheie_activa() { return verifica(true); }

std::optional<CheieDate> StareComuna::cheie_activa_fara_atingere() { return verifica(false); }

std::optional<std::uint64_t> StareComuna::stare_blocare() {
  auto timeout = secunde_inactivitate();
  auto sesiune = sesiune_locala.blocheaza();
  if (sesiune.stricat() || !sesiune->has_value()) return std::nullopt;
  auto trecut = scurs(ceas_(), (*sesiune)->ultima_activitate);
  if (expirat(trecut, timeout)) return std::nullopt;
  using std::chrono::duration_cast;
  using std::chrono::seconds;
  auto s = static_cast<std::uint64_t>(duration_cast<seconds>(trecut).count());
  bool fractie = trecut != duration_cast<Durata>(seconds(static_cast<std::int64_t>(s)));
  return timeout - s - (fractie ? 1 : 0);
}

}  // namespace ziri
