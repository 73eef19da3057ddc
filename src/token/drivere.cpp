// Loading PKCS#11 modules, and the discovery of the known ones.
#include <dlfcn.h>
#include <fmt/format.h>
#include <link.h>

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <set>

#include "token/intern.h"
#include "token/text.h"

namespace ziri::token {

namespace {

// Every module some operation holds initialised. A PKCS#11 module is
// initialised once per process, so a second operation on it shares the first
// one's context instead of calling C_Initialize (which would fail) and later
// C_Finalize (which would end the first operation's session under it).
std::mutex registru_mutex;
std::vector<std::unique_ptr<ContextModul::Stare>> registru;

void elibereaza(ContextModul::Stare* stare) {
  if (!stare) return;
  std::lock_guard blocare(registru_mutex);
  if (--stare->utilizatori > 0) return;
  stare->functii->C_Finalize(nullptr);  // a failure here changes nothing for us
  // Dropping the entry unloads the library, after the finalisation.
  std::erase_if(registru, [&](const auto& intrare) { return intrare.get() == stare; });
}

std::string text_dlerror() {
  const char* text = dlerror();
  return text ? text : "eroare necunoscută la încărcare";
}

EroareToken neincarcat(std::string detaliu) {
  return {EroareToken::DriverNeincarcat{std::move(detaliu)}};
}

// The file the loader took the module from, links resolved: a bare name and a
// full path (or a link to it) of one module give the same text.
std::string fisierul_modulului(const ContextModul& modul) {
  link_map* harta = nullptr;
  if (dlinfo(modul.stare().biblioteca.get(), RTLD_DI_LINKMAP, &harta) != 0 || !harta ||
      !harta->l_name || *harta->l_name == '\0')
    return modul.stare().cale;
  std::error_code ec;
  auto real = std::filesystem::canonical(harta->l_name, ec);
  return ec ? std::string(harta->l_name) : real.string();
}

}  // namespace

ContextModul::ContextModul(ContextModul&& alt) noexcept
    : stare_(std::exchange(alt.stare_, nullptr)) {}

ContextModul& ContextModul::operator=(ContextModul&& alt) noexcept {
  if (this != &alt) {
    elibereaza(stare_);
    stare_ = std::exchange(alt.stare_, nullptr);
  }
  return *this;
}

ContextModul::~ContextModul() { elibereaza(stare_); }

std::expected<ContextModul, EroareToken> incarca_driverul(const std::string& cale) {
  // dlopen("") hands back the program itself, whose global scope is no driver.
  if (cale.empty()) return std::unexpected(neincarcat("numele bibliotecii e gol"));
  dlerror();
  Biblioteca biblioteca(dlopen(cale.c_str(), RTLD_NOW | RTLD_LOCAL));
  if (!biblioteca) return std::unexpected(neincarcat(text_dlerror()));

  auto ia_functiile =
      reinterpret_cast<CK_C_GetFunctionList>(dlsym(biblioteca.get(), "C_GetFunctionList"));
  if (!ia_functiile) return std::unexpected(neincarcat(text_dlerror()));
  CK_FUNCTION_LIST* functii = nullptr;
  if (CK_RV rv = ia_functiile(&functii); rv != CKR_OK || !functii)
    return std::unexpected(neincarcat(rv != CKR_OK
                                          ? esec("C_GetFunctionList", rv).text()
                                          : "C_GetFunctionList: lista de funcții lipsește"));

  std::lock_guard blocare(registru_mutex);
  for (const auto& stare : registru) {
    if (stare->functii == functii) {
      ++stare->utilizatori;
      return ContextModul(stare.get());  // our own handle closes; the shared one stays
    }
  }
  CK_C_INITIALIZE_ARGS argumente{};
  argumente.flags = CKF_OS_LOCKING_OK;
  // On failure the module is not ours to finalise: whoever initialised it still uses it.
  if (CK_RV rv = functii->C_Initialize(&argumente); rv != CKR_OK)
    return std::unexpected(neincarcat(esec("C_Initialize", rv).text()));
  registru.push_back(std::make_unique<ContextModul::Stare>(
      ContextModul::Stare{cale, std::move(biblioteca), functii, 1}));
  return ContextModul(registru.back().get());
}

std::expected<std::vector<CK_SLOT_ID>, EsecPkcs11> sloturi_cu_token(const ContextModul& modul) {
  auto& f = functii(modul);
  // The count may change between the two calls (a token plugged in).
  for (int incercare = 0; incercare < 4; ++incercare) {
    CK_ULONG numar = 0;
    if (CK_RV rv = f.C_GetSlotList(CK_TRUE, nullptr, &numar); rv != CKR_OK)
      return std::unexpected(esec("C_GetSlotList", rv));
    std::vector<CK_SLOT_ID> sloturi(numar);
    CK_RV rv = f.C_GetSlotList(CK_TRUE, sloturi.data(), &numar);
    if (rv == CKR_BUFFER_TOO_SMALL) continue;
    if (rv != CKR_OK) return std::unexpected(esec("C_GetSlotList", rv));
    sloturi.resize(numar);
    return sloturi;
  }
  return std::unexpected(esec("C_GetSlotList", CKR_BUFFER_TOO_SMALL));
}

std::optional<InfoToken> info_token(const ContextModul& modul, std::uint64_t slot) {
  CK_TOKEN_INFO info{};
  if (functii(modul).C_GetTokenInfo(slot, &info) != CKR_OK) return std::nullopt;
  return InfoToken{slot, text_token(info.label), text_token(info.manufacturerID),
                   text_token(info.serialNumber)};
}

std::vector<InfoDriver> descopera_driverele(const TabelDrivere& tabel) {
  std::vector<InfoDriver> gasite;
  // One module reached by several names or vendors' rows is listed once, first come.
  std::set<std::string> fisiere;
  for (const auto& rand : tabel.randuri) {
    for (const auto& candidat : rand.candidati) {
      std::vector<std::string> cai{candidat};
      if (candidat.find_first_of("/\\") == std::string::npos)
        for (const auto& dosar : tabel.dosare_sistem)
          cai.push_back((std::filesystem::path(dosar) / candidat).string());

      for (const auto& cale : cai) {
        if (std::filesystem::path(cale).is_absolute()) {
          std::error_code ec;
          auto stare = std::filesystem::status(cale, ec);
          if (ec || !std::filesystem::exists(stare)) continue;
        }
        auto modul = incarca_driverul(cale);
        if (!modul) continue;
        if (!fisiere.insert(fisierul_modulului(*modul)).second) break;
        InfoDriver driver{rand.furnizor, cale, {}, std::nullopt};
        if (auto sloturi = sloturi_cu_token(*modul)) {
          for (auto slot : *sloturi)
            if (auto token = info_token(*modul, slot)) driver.tokenuri.push_back(std::move(*token));
        } else {
          driver.eroare = sloturi.error().text();
        }
        gasite.push_back(std::move(driver));
        break;
      }
    }
  }
  return gasite;
}

const TabelDrivere& drivere_cunoscute() {
  // The vendors' Linux module names; a bare name is also tried in the
  // standard library folders.
  static const TabelDrivere tabel{
      {
          {"DigiSign / SafeNet eToken",
           {"libeTPkcs11.so", "/usr/lib/libeTPkcs11.so", "/usr/local/lib/libeTPkcs11.so",
            "/opt/safenet/sac/lib/libeTPkcs11.so"}},
          {"DigiSign (driver propriu)", {"libdsPKCS11.so", "/opt/DigiSign/libdsPKCS11.so"}},
          {"Thales / Gemalto IDPrime",
           {"libidprimepkcs11.so", "libIDPrimePKCS11.so", "libgclib.so"}},
          {"Athena IDProtect", {"libasepkcs.so", "libaetpkss.so"}},
          {"bit4id (Alfasign, CertDigital)", {"libbit4xpki.so", "libbit4ipki.so", "libbit4p11.so"}},
          {"certSIGN", {"libcvP11.so", "libcertSIGNPKCS11.so"}},
          {"Trans Sped", {"libtsPKCS11.so"}},
          {"OpenSC (generic)", {"opensc-pkcs11.so", "/usr/lib/x86_64-linux-gnu/opensc-pkcs11.so"}},
      },
      {"/usr/lib/x86_64-linux-gnu", "/usr/lib"},
  };
  return tabel;
}

void to_json(Json& j, const InfoToken& t) {
  j = Json::object();
  j["slot"] = t.slot;
  j["eticheta"] = t.eticheta;
  j["fabricant"] = t.fabricant;
  j["serie"] = t.serie;
}

void to_json(Json& j, const InfoDriver& d) {
  j = Json::object();
  j["furnizor"] = d.furnizor;
  j["cale"] = d.cale;
  j["tokenuri"] = d.tokenuri;
  j["eroare"] = d.eroare ? Json(*d.eroare) : Json(nullptr);
}

}  // namespace ziri::token
