#pragma once
// Token access over PKCS#11: finding the vendors' modules, listing the tokens
// and the certificates that can sign, and a logged-in session with the key of
// one certificate that signs bytes. Modules are loaded at run time with
// dlopen; nothing token-related is kept between operations.
//
// Pitfall: a PKCS#11 module is initialised once per process, and the log-in
// belongs to the process, not to a session. Two operations that load the same
// module at the same time (the listing while a batch signs, two batches) share
// one initialised module; it is finalised when the last of them ends, and only
// if our own C_Initialize succeeded. The second one's C_Login finds the user
// logged in and goes on; nobody calls C_Logout, since that would end the other
// operation's log-in: it ends when the process's last session on the token
// closes.

#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "octeti/octeti.h"

namespace ziri::token {

using Json = nlohmann::ordered_json;

// --- Errors -----------------------------------------------------------------

struct EroareToken {
  struct DriverNeincarcat {
    std::string text;  // the loader's: "x.so: cannot open shared object file" and the like
  };
  struct TokenAbsent {};
  struct PinTokenGresit {};
  struct PinTokenBlocat {};
  struct FaraCertificat {};
  struct CertificatDisparut {};
  struct Alta {
    std::string text;  // the PKCS#11 client's, EsecPkcs11::text()
  };
  std::variant<DriverNeincarcat, TokenAbsent, PinTokenGresit, PinTokenBlocat, FaraCertificat,
               CertificatDisparut, Alta>
      fel;

  std::string text() const;
};

// A failure of the PKCS#11 client: the function that failed and, when it
// returned one, its CKR_* value; otherwise `descriere` says what went wrong.
struct EsecPkcs11 {
  std::string functie;
  std::optional<unsigned long> cod;
  std::string descriere;

  // "C_Login: CKR_DEVICE_ERROR (0x00000030)" and the like; never holds a PIN.
  std::string text() const;
};

// CKR_PIN_INCORRECT, CKR_PIN_LOCKED and CKR_TOKEN_NOT_PRESENT map to their own
// variants; everything else to Alta with the failure's text.
EroareToken eroare_token_din_pkcs11(const EsecPkcs11& esec);

// --- Drivers and discovery --------------------------------------------------

struct RandDriver {
  std::string furnizor;
  std::vector<std::string> candidati;  // bare library names or full paths
};

// The known vendors with their modules, and the folders a bare name is also
// tried in. Discovery takes the table as a parameter so tests can hand it
// their own modules.
struct TabelDrivere {
  std::vector<RandDriver> randuri;
  std::vector<std::string> dosare_sistem;
};

const TabelDrivere& drivere_cunoscute();

struct InfoToken {
  std::uint64_t slot = 0;
  std::string eticheta;
  std::string fabricant;
  std::string serie;
};

struct InfoDriver {
  std::string furnizor;
  std::string cale;  // exactly as loaded; a bare name stays bare
  std::vector<InfoToken> tokenuri;
  std::optional<std::string> eroare;  // slot listing failed
};

void to_json(Json& j, const InfoToken& t);
void to_json(Json& j, const InfoDriver& d);

// An initialised module, owned by one operation; see the pitfall above.
class ContextModul {
 public:
  ContextModul(ContextModul&&) noexcept;
  ContextModul& operator=(ContextModul&&) noexcept;
  ~ContextModul();

  struct Stare;  // internal

  const Stare& stare() const { return *stare_; }

 private:
  friend std::expected<ContextModul, EroareToken> incarca_driverul(const std::string& cale);
  explicit ContextModul(Stare* stare) : stare_(stare) {}
  Stare* stare_ = nullptr;
};

// Loads the text unchanged (dlopen's own search for a bare name), takes the
// function list and initialises with CKF_OS_LOCKING_OK. A module another
// operation holds is shared. Fails only with DriverNeincarcat.
std::expected<ContextModul, EroareToken> incarca_driverul(const std::string& cale);

// None when C_GetTokenInfo fails for the slot.
std::optional<InfoToken> info_token(const ContextModul& modul, std::uint64_t slot);

// Walks the table; never fails. Absolute paths that do not exist are skipped
// without loading; modules that fail to load leave no trace. A module loaded
// from a file already listed (another name, a link, another row) is left out.
std::vector<InfoDriver> descopera_driverele(const TabelDrivere& tabel = drivere_cunoscute());

// --- Sessions and certificates ----------------------------------------------

struct InfoCertificat {
  std::string id;  // CKA_ID in lower-case hex, empty when absent
  std::string titular;
  std::string emitent;
  std::string valabil_de_la;  // "%d.%m.%Y", UTC
  std::string valabil_pana_la;
  bool expirat = false;
  bool inca_nevalabil = false;  // notBefore after the instant it was read at
  Octeti der;
  // notBefore and notAfter to the second; not written to JSON.
  std::chrono::system_clock::time_point inceput;
  std::chrono::system_clock::time_point sfarsit;
};

void to_json(Json& j, const InfoCertificat& c);

// An open, logged-in, read-only session; closing it comes before releasing
// the module it belongs to.
class SesiuneToken {
 public:
  SesiuneToken(SesiuneToken&&) noexcept;
  SesiuneToken& operator=(SesiuneToken&&) noexcept;
  ~SesiuneToken();

  const ContextModul& modul() const { return modul_; }
  unsigned long maner() const { return maner_; }

 private:
  friend struct DeschideSesiunea;  // internal
  SesiuneToken(ContextModul modul, unsigned long maner)
      : modul_(std::move(modul)), maner_(maner), deschisa_(true) {}
  void inchide();
  ContextModul modul_;
  unsigned long maner_ = 0;
  bool deschisa_ = false;
};

// The slot must hold a token (else TokenAbsent). The PIN is copied into a
// working buffer that is wiped right after C_Login, whatever its outcome.
// CKR_USER_ALREADY_LOGGED_IN (another operation of the process is logged in
// on the token, see the pitfall above) counts as logged in; the token then
// does not check this PIN.
std::expected<SesiuneToken, EroareToken> deschide_sesiunea(ContextModul modul, std::uint64_t slot,
                                                           std::string_view pin);

// Logs in (the token checks the PIN) and lists the certificates that can sign:
// each certificate object whose value is one X.509 certificate and for which
// a private key with the same CKA_ID is on the token (the key the batch would
// use), in token order, each DER once; FaraCertificat when none.
std::expected<std::vector<InfoCertificat>, EroareToken> listeaza_certificatele(
    const std::string& cale_driver, std::uint64_t slot, std::string_view pin);

// The certificate with the given id, for checks before a batch. Read without
// logging in where the token shows its certificates publicly (most do); a
// token that hides them until log-in is logged in with the PIN. Refuses as
// pregateste_semnarea does (TokenAbsent, CertificatDisparut, ...), except that
// the key is not looked for.
std::expected<InfoCertificat, EroareToken> citeste_certificatul(const std::string& cale_driver,
                                                                std::uint64_t slot,
                                                                std::string_view pin,
                                                                const std::string& certificat);

struct SesiuneSemnare {
  std::vector<Octeti> lant_certificate;  // chosen first, then issuers; at most 6
  std::string titular;
  SesiuneToken sesiune_token;
  unsigned long cheie_privata = 0;
};

// Opens the token for one batch: the key and certificate with the given id
// (CertificatDisparut when either is missing) and the chain built from the
// other certificates on the token by subject and issuer name text.
std::expected<SesiuneSemnare, EroareToken> pregateste_semnarea(const std::string& cale_driver,
                                                               std::uint64_t slot,
                                                               std::string_view pin,
                                                               const std::string& certificat);

// CKM_SHA256_RSA_PKCS over the bytes with the batch's key.
std::expected<Octeti, EroareToken> semneaza_cu_cheia(SesiuneSemnare& sesiune,
                                                     std::span<const std::uint8_t> octeti);

// None unless the bytes are exactly one DER X.509 certificate. `acum` decides
// `expirat` and `inca_nevalabil`.
std::optional<InfoCertificat> info_certificat(
    std::span<const std::uint8_t> der, std::span<const std::uint8_t> id,
    std::chrono::system_clock::time_point acum = std::chrono::system_clock::now());

// RFC 4514 text of the subject; none when the bytes are not a certificate.
std::optional<std::string> subiect_certificat(std::span<const std::uint8_t> der);

// The first "CN=" piece of a name text (cut at every comma, escaped or not),
// or the whole text.
std::string nume_comun(std::string_view nume);

std::string data_certificat(std::chrono::system_clock::time_point moment);

// Two characters at a time; slices that are not a hex byte are dropped.
Octeti decodeaza_id(std::string_view id);

struct Atribut {
  unsigned long tip = 0;
  Octeti valoare;
};

std::optional<Octeti> valoare_atribut(const std::vector<Atribut>& atribute);

}  // namespace ziri::token
