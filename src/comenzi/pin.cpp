// PIN, lock and status commands. They run one at a time on the main thread;
// the key file is theirs alone, the session and the store are shared with
// the task commands through the gate.
#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <system_error>

#include "api/api.h"
#include "comenzi/corpuri.h"
#include "comenzi/poarta.h"
#include "secret/secret.h"
#include "versiune.h"

namespace ziri::comenzi {

namespace {

constexpr const char* kPinSetat = "PIN-ul e deja setat; folosiți „Schimbă PIN-ul";
constexpr const char* kFaraPinDescuie = "Nu există PIN setat pe acest calculator.";
constexpr const char* kSterse =
    "Prea multe PIN-uri greșite. Datele locale au fost șterse; setați din nou PIN-ul și "
    "autentificați-vă.";
constexpr const char* kNuSAuSters =
    "Datele locale nu au putut fi șterse. Închideți aplicația și încercați din nou.";
constexpr const char* kFaraPinSchimba = "Nu există PIN setat.";
constexpr const char* kPinCurentGresit = "PIN-ul curent e greșit.";
constexpr const char* kStareCorupta = "stare coruptă";
constexpr const char* kVersiune = ZIRI_VERSIUNE;

Rezultat nimic() { return Json(nullptr); }
Rezultat eroare(std::string text) { return std::unexpected(std::move(text)); }

// Decimal digits with an optional "+", within 64 bits; anything else is none.
std::optional<std::uint64_t> minute_din_text(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t n = 0;
  auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  if (ec != std::errc() || p != text.data() + text.size()) return std::nullopt;
  return n;
}

bool gasit(const std::filesystem::path& cale) {
  std::error_code ec;
  auto st = std::filesystem::status(cale, ec);
  return !ec && std::filesystem::exists(st);
}

// Wipes the local data; false when the key file or the database is still there.
bool sterge_tot(StareComuna& stare) {
  sterge_datele_locale(stare);
  return !gasit(stare.dosar_date / seif::kNumeFisierChei) &&
         !gasit(stare.dosar_date / db::kNumeBaza);
}

// A wrong PIN given to unlock: raise the stored counter, or wipe at the eighth.
Rezultat pin_gresit(StareComuna& stare, seif::FisierChei fisier) {
  std::uint32_t n = fisier.incercari_gresite + 1;
  if (n >= seif::kIncercariMaxime) return eroare(sterge_tot(stare) ? kSterse : kNuSAuSters);
  fisier.incercari_gresite = n;
  if (auto r = seif::FisierChei::scrie(stare, fisier); !r) return eroare(r.error().text());
  return eroare(fmt::format("PIN greșit. Mai aveți {} încercări.", seif::kIncercariMaxime - n));
}

struct SeifDeschis {
  seif::FisierChei fisier;
  CheieDate cheie;
};

// Reads the key file and unwraps it with `pin`. A wrong PIN is counted (and
// the eighth wipes); any other vault error answers `alta_eroare`, or the
// vault's own text when that is null.
std::expected<SeifDeschis, std::string> deschide_seiful(StareComuna& stare, std::string_view pin,
                                                        const char* fara_pin,
                                                        const char* alta_eroare) {
  auto fisier = seif::FisierChei::citeste(stare.dosar_date);
  if (!fisier) return std::unexpected(std::string(fara_pin));
  auto cheie = seif::despacheteaza_cheia(*fisier, pin);
  if (cheie) return SeifDeschis{std::move(*fisier), std::move(*cheie)};
  if (std::holds_alternative<seif::PinGresit>(cheie.error().fel))
    return std::unexpected(pin_gresit(stare, std::move(*fisier)).error());
  // A file whose counter already reached the limit (a wipe that was cut
  // short, or a file put back): wipe now, so its message is true.
  if (std::holds_alternative<seif::PreaMulteIncercari>(cheie.error().fel))
    return std::unexpected(sterge_tot(stare) ? cheie.error().text() : kNuSAuSters);
  return std::unexpected(alta_eroare ? std::string(alta_eroare) : cheie.error().text());
}

}  // namespace

Rezultat stare_aplicatie(StareComuna& stare) {
  bool are_pin = seif::FisierChei::citeste(stare.dosar_date).has_value();
  bool descuiat = stare.stare_blocare().has_value();
  bool autentificat = false;
  Json cont = nullptr;
  std::string server;
  std::uint64_t minute = seif::kMinuteImplicite;

  if (descuiat) {
    auto citeste = [&](db::Db& baza) {
      // A read error counts as a missing setting.
      if (auto token = baza.citeste_setare(setare::kToken); token && *token) {
        autentificat = true;
        secret::sterge(**token);
      }
      if (auto text = baza.citeste_setare(setare::kCont); text && *text)
        if (auto c = api::Cont::deserialize(**text)) cont = c->serialize();
      if (auto s = baza.citeste_setare(setare::kServer); s && *s) server = std::move(**s);
      if (auto m = baza.citeste_setare(setare::kMinuteInactivitate); m && *m)
        minute = minute_din_text(**m).value_or(seif::kMinuteImplicite);
    };
    if (citeste_pentru_stare(stare, citeste)) {
      auto retinute = stare.minute_inactivitate.blocheaza();
      if (retinute.stricat()) return eroare(kStareCorupta);
      *retinute = minute;
    }
  } else {
    auto retinute = stare.minute_inactivitate.blocheaza();
    if (retinute.stricat()) return eroare(kStareCorupta);
    minute = *retinute;
  }

  auto ramase = stare.stare_blocare();
  Json r = Json::object();
  r["are_pin"] = are_pin;
  r["descuiat"] = descuiat;
  r["autentificat"] = autentificat;
  r["cont"] = std::move(cont);
  r["server"] = std::move(server);
  r["minute_inactivitate"] = minute;
  r["secunde_ramase"] = ramase ? Json(*ramase) : Json(nullptr);
  r["versiune"] = kVersiune;
  return r;
}

Rezultat seteaza_pin(StareComuna& stare, std::string pin_text) {
  secret::Secret pin(std::move(pin_text));
  if (seif::FisierChei::citeste(stare.dosar_date)) return eroare(kPinSetat);
  if (!seif::pin_valid(pin.vedere())) return eroare(seif::EroareSeif{seif::PinInvalid{}}.text());
  auto nou = seif::creeaza_seif(pin.vedere());
  if (!nou) return eroare(nou.error().text());
  // A database left from an earlier key (a damaged key file, or a wipe killed
  // after it removed the key file) can never be decrypted again; left in
  // place it would make every document list fail.
  sterge_baza(stare.dosar_date);
  if (auto r = seif::FisierChei::scrie(stare, nou->fisier); !r) return eroare(r.error().text());
  stare.retine_cheia(std::move(nou->cheie));
  return nimic();
}

Rezultat descuie(StareComuna& stare, std::string pin_text) {
  secret::Secret pin(std::move(pin_text));
  // The PIN's form is not checked: any text is simply tried.
  auto seif_deschis = deschide_seiful(stare, pin.vedere(), kFaraPinDescuie, nullptr);
  if (!seif_deschis) return eroare(std::move(seif_deschis.error()));
  auto& [fisier, cheie] = *seif_deschis;
  if (fisier.incercari_gresite != 0) {
    fisier.incercari_gresite = 0;
    if (auto r = seif::FisierChei::scrie(stare, fisier); !r) return eroare(r.error().text());
  }
  stare.retine_cheia(std::move(cheie));
  return nimic();
}

void blocheaza(StareComuna& stare) { stare.uita_cheia(); }

Rezultat uita_pinul(StareComuna& stare) {
  if (!sterge_tot(stare)) return eroare(kNuSAuSters);
  return nimic();
}

std::optional<std::uint64_t> atinge(StareComuna& stare) {
  if (!stare.cheie_activa()) return std::nullopt;  // the copy zeros itself here
  return stare.stare_blocare();
}

Rezultat schimba_pinul(StareComuna& stare, std::string vechi_text, std::string nou_text) {
  secret::Secret vechi(std::move(vechi_text));
  secret::Secret nou(std::move(nou_text));
  // A wrong current PIN counts towards the wipe exactly as in descuie, or
  // this would be a PIN check without an attempt limit.
  auto seif_deschis = deschide_seiful(stare, vechi.vedere(), kFaraPinSchimba, kPinCurentGresit);
  if (!seif_deschis) return eroare(std::move(seif_deschis.error()));
  auto& cheie = seif_deschis->cheie;
  if (!seif::pin_valid(nou.vedere())) return eroare(seif::EroareSeif{seif::PinInvalid{}}.text());
  auto invelit = seif::inveleste_cheia(cheie, nou.vedere());
  if (!invelit) return eroare(invelit.error().text());
  if (auto r = seif::FisierChei::scrie(stare, *invelit); !r) return eroare(r.error().text());
  stare.retine_cheia(std::move(cheie));
  return nimic();
}

Rezultat schimba_inactivitatea(StareComuna& stare, std::uint64_t minute) {
  auto baza = deschide_baza(stare);
  if (!baza) return eroare(baza.error());
  std::uint64_t m = std::clamp(minute, seif::kMinuteMinime, seif::kMinuteMaxime);
  if (auto r = baza->seteaza_setare(setare::kMinuteInactivitate, std::to_string(m)); !r)
    return eroare(r.error().text());
  auto retinute = stare.minute_inactivitate.blocheaza();
  if (retinute.stricat()) return eroare(kStareCorupta);
  *retinute = m;
  return nimic();
}

Rezultat deconecteaza(StareComuna& stare) {
  auto baza = deschide_baza(stare);
  if (!baza) return eroare(baza.error());
  if (auto r = baza->sterge_datele_contului(); !r) return eroare(r.error().text());
  stare.uita_cheia();
  return nimic();
}

}  // namespace ziri::comenzi
