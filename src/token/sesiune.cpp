// Logged-in sessions, the certificate listing and the preparation of a batch.
#include <algorithm>

#include "secret/secret.h"
#include "token/intern.h"

namespace ziri::token {

namespace {

// Not const because a CK_ATTRIBUTE holds a plain void pointer; the search templates point at these
// objects for their class.
CK_OBJECT_CLASS kClasaCertificat = CKO_CERTIFICATE;
CK_OBJECT_CLASS kClasaCheie = CKO_PRIVATE_KEY;

CK_ATTRIBUTE atribut_clasa(CK_OBJECT_CLASS& clasa) { return {CKA_CLASS, &clasa, sizeof clasa}; }

// The template points into id, so id must outlive the search that uses it. An empty id is passed
// as a null pointer with length 0.
CK_ATTRIBUTE atribut_id(Octeti& id) {
  return {CKA_ID, id.empty() ? nullptr : id.data(), id.size()};
}

// These are the results of the length query after which each entry's length can still be read: a
// missing or sensitive attribute shows CK_UNAVAILABLE_INFORMATION in its own entry instead of
// failing the whole call.
bool absent_permis(CK_RV rv) {
  return rv == CKR_OK || rv == CKR_ATTRIBUTE_TYPE_INVALID || rv == CKR_ATTRIBUTE_SENSITIVE;
}

}  // namespace

// Moving hands over the open flag, so only one object ever closes the handle. The module context
// moves too, so the module stays loaded as long as the session.
SesiuneToken::SesiuneToken(SesiuneToken&& alt) noexcept
    : modul_(std::move(alt.modul_)),
      maner_(alt.maner_),
      deschisa_(std::exchange(alt.deschisa_, false)) {}

// The session held here is closed before the other one's handle is taken over.
SesiuneToken& SesiuneToken::operator=(SesiuneToken&& alt) noexcept {
  if (this != &alt) {
    inchide();
    modul_ = std::move(alt.modul_);
    maner_ = alt.maner_;
    deschisa_ = std::exchange(alt.deschisa_, false);
  }
  return *this;
}

SesiuneToken::~SesiuneToken() { inchide(); }

// Clearing the flag makes a second call do nothing, so the destructor after an explicit close does
// not close the handle again.
void SesiuneToken::inchide() {
  if (deschisa_) functii(modul_).C_CloseSession(maner_);
  deschisa_ = false;
}

// The slot is checked against the list of slots with a token first, so an empty slot reports
// TokenAbsent. The session is a serial one opened without the read-write flag.
std::expected<SesiuneToken, EroareToken> DeschideSesiunea::fara_autentificare(ContextModul modul,
                                                                              std::uint64_t slot) {
  auto sloturi = sloturi_cu_token(modul);
  if (!sloturi) return std::unexpected(eroare_token_din_pkcs11(sloturi.error()));
  if (std::ranges::find(*sloturi, slot) == sloturi->end())
    return std::unexpected(EroareToken{EroareToken::TokenAbsent{}});

  CK_SESSION_HANDLE maner = 0;
  if (CK_RV rv = functii(modul).C_OpenSession(slot, CKF_SERIAL_SESSION, nullptr, nullptr, &maner);
      rv != CKR_OK)
    return std::unexpected(eroare("C_OpenSession", rv));
  return SesiuneToken(std::move(modul), maner);
}

std::expected<void, EroareToken> autentifica(const SesiuneToken& sesiune, std::string_view pin) {
  // The PIN goes through a mutable copy, since C_Login takes a non-const pointer. The copy goes to
  // secret::sterge right after the call, before the result is checked. An empty PIN is sent as a
  // null pointer with length 0.
  std::vector<CK_UTF8CHAR> copie(pin.begin(), pin.end());
  CK_RV rv =
      functii(sesiune.modul())
          .C_Login(sesiune.maner(), CKU_USER, copie.empty() ? nullptr : copie.data(), copie.size());
  secret::sterge(std::span(copie));
  // Another operation of the process holds the log-in; it is shared, and it is
  // not ours to end.
  if (rv != CKR_OK && rv != CKR_USER_ALREADY_LOGGED_IN)
    return std::unexpected(eroare("C_Login", rv));
  return {};
}

// Opens the session, then logs in. If the log-in fails, the session object is destroyed on return,
// which closes it and releases the module.
std::expected<SesiuneToken, EroareToken> deschide_sesiunea(ContextModul modul, std::uint64_t slot,
                                                           std::string_view pin) {
  auto sesiune = DeschideSesiunea::fara_autentificare(std::move(modul), slot);
  if (!sesiune) return std::unexpected(sesiune.error());
  if (auto autentificat = autentifica(*sesiune, pin); !autentificat)
    return std::unexpected(autentificat.error());  // closes the session
  return sesiune;
}

std::expected<std::vector<CK_OBJECT_HANDLE>, EsecPkcs11> cauta_obiecte(
    const SesiuneToken& sesiune, std::vector<CK_ATTRIBUTE> sablon) {
  auto& f = functii(sesiune.modul());
  if (CK_RV rv = f.C_FindObjectsInit(sesiune.maner(), sablon.data(), sablon.size()); rv != CKR_OK)
    return std::unexpected(esec("C_FindObjectsInit", rv));
  std::vector<CK_OBJECT_HANDLE> gasite;
  CK_RV rv = CKR_OK;
  // Pulls handles 64 at a time until a call returns none. An error also ends the loop, but it is
  // reported only after C_FindObjectsFinal, so the search is closed either way.
  for (;;) {
    CK_OBJECT_HANDLE lot[64];
    CK_ULONG numar = 0;
    rv = f.C_FindObjects(sesiune.maner(), lot, 64, &numar);
    if (rv != CKR_OK || numar == 0) break;
    gasite.insert(gasite.end(), lot, lot + numar);
  }
  // Called even after a failure, because a search left open would keep the next C_FindObjectsInit
  // on this session from starting.
  f.C_FindObjectsFinal(sesiune.maner());
  if (rv != CKR_OK) return std::unexpected(esec("C_FindObjects", rv));
  return gasite;
}

// Works in two passes: first the lengths with null buffers, then the values of the attributes that
// reported a length. Asking for {CKA_ID, CKA_VALUE} on an object with no id gives one entry,
// CKA_VALUE, sized from the first pass.
std::expected<std::vector<Atribut>, EsecPkcs11> citeste_atribute(
    const SesiuneToken& sesiune, CK_OBJECT_HANDLE obiect, std::vector<CK_ATTRIBUTE_TYPE> tipuri) {
  auto& f = functii(sesiune.modul());
  std::vector<CK_ATTRIBUTE> sablon;
  for (auto tip : tipuri) sablon.push_back({tip, nullptr, 0});
  // First the lengths; a type the object does not have comes back unavailable.
  CK_RV rv = f.C_GetAttributeValue(sesiune.maner(), obiect, sablon.data(), sablon.size());
  if (!absent_permis(rv)) return std::unexpected(esec("C_GetAttributeValue", rv));

  std::vector<Atribut> atribute;
  std::vector<CK_ATTRIBUTE> prezente;
  for (const auto& a : sablon)
    if (a.ulValueLen != CK_UNAVAILABLE_INFORMATION)
      atribute.push_back({a.type, Octeti(a.ulValueLen)});
  // This loop runs only after atribute is complete; filling both at once could leave these
  // pointers dangling when atribute reallocates as it grows.
  for (auto& a : atribute)
    prezente.push_back({a.tip, a.valoare.empty() ? nullptr : a.valoare.data(), a.valoare.size()});
  if (prezente.empty()) return atribute;
  rv = f.C_GetAttributeValue(sesiune.maner(), obiect, prezente.data(), prezente.size());
  if (rv != CKR_OK) return std::unexpected(esec("C_GetAttributeValue", rv));
  // Each value is cut to the length the second call reports; the entries line up by index because
  // prezente was built from atribute in order.
  for (std::size_t i = 0; i < atribute.size(); ++i)
    atribute[i].valoare.resize(prezente[i].ulValueLen);
  return atribute;
}

// After log-in, lists each certificate object whose value is non-empty, decodes, and has a private
// key under the same id. A value already seen is skipped, so a certificate stored twice is listed
// once. A PKCS#11 failure on any object fails the whole listing, and an empty result is
// FaraCertificat.
std::expected<std::vector<InfoCertificat>, EroareToken> listeaza_certificatele(
    const std::string& cale_driver, std::uint64_t slot, std::string_view pin) {
  auto modul = incarca_driverul(cale_driver);
  if (!modul) return std::unexpected(modul.error());
  auto sesiune = deschide_sesiunea(std::move(*modul), slot, pin);
  if (!sesiune) return std::unexpected(sesiune.error());

  auto obiecte = cauta_obiecte(*sesiune, {atribut_clasa(kClasaCertificat)});
  if (!obiecte) return std::unexpected(eroare_token_din_pkcs11(obiecte.error()));
  std::vector<InfoCertificat> certificate;
  for (auto obiect : *obiecte) {
    auto atribute = citeste_atribute(*sesiune, obiect, {CKA_ID, CKA_VALUE});
    if (!atribute) return std::unexpected(eroare_token_din_pkcs11(atribute.error()));
    auto valoare = valoare_atribut(*atribute);
    if (!valoare || valoare->empty()) continue;
    if (std::ranges::find(certificate, *valoare, &InfoCertificat::der) != certificate.end())
      continue;
    // A certificate without CKA_ID gets an empty id; info_certificat turns the bytes into hex.
    Octeti id;
    for (const auto& a : *atribute)
      if (a.tip == CKA_ID) {
        id = a.valoare;
        break;
      }
    auto info = info_certificat(*valoare, id);
    if (!info) continue;
    // Only what the batch could sign with: an authority's certificate, or one
    // whose key is elsewhere, has no key here under its id.
    auto cheie = cauta_cheia_privata(*sesiune, info->id);
    if (!cheie) {
      // Only a missing key skips the certificate; any other failure of the key search ends the
      // listing.
      if (std::holds_alternative<EroareToken::CertificatDisparut>(cheie.error().fel)) continue;
      return std::unexpected(cheie.error());
    }
    certificate.push_back(std::move(*info));
  }
  if (certificate.empty()) return std::unexpected(EroareToken{EroareToken::FaraCertificat{}});
  return certificate;
}

// First reads the chosen certificate without the PIN, in case the token shows it before log-in. It
// logs in only when the certificate is not found that way. Any other error is returned at once.
std::expected<InfoCertificat, EroareToken> citeste_certificatul(const std::string& cale_driver,
                                                                std::uint64_t slot,
                                                                std::string_view pin,
                                                                const std::string& certificat) {
  auto modul = incarca_driverul(cale_driver);
  if (!modul) return std::unexpected(modul.error());
  auto sesiune = DeschideSesiunea::fara_autentificare(std::move(*modul), slot);
  if (!sesiune) return std::unexpected(sesiune.error());
  auto cert = certificatul_ales(*sesiune, certificat);
  if (cert || !std::holds_alternative<EroareToken::CertificatDisparut>(cert.error().fel))
    return cert;
  // Not shown before log-in, or not there at all: the token decides once logged in.
  if (auto autentificat = autentifica(*sesiune, pin); !autentificat)
    return std::unexpected(autentificat.error());
  return certificatul_ales(*sesiune, certificat);
}

// Finds the private key whose CKA_ID equals the decoded id, taking the first the token returns
// when several match. No match is CertificatDisparut, the same error as a missing certificate.
std::expected<CK_OBJECT_HANDLE, EroareToken> cauta_cheia_privata(const SesiuneToken& sesiune,
                                                                 std::string_view certificat) {
  auto id = decodeaza_id(certificat);
  auto chei = cauta_obiecte(sesiune, {atribut_clasa(kClasaCheie), atribut_id(id)});
  if (!chei) return std::unexpected(eroare_token_din_pkcs11(chei.error()));
  if (chei->empty()) return std::unexpected(EroareToken{EroareToken::CertificatDisparut{}});
  return chei->front();
}

std::expected<InfoCertificat, EroareToken> certificatul_ales(const SesiuneToken& sesiune,
                                                             std::string_view certificat) {
  const EroareToken disparut{EroareToken::CertificatDisparut{}};
  auto id = decodeaza_id(certificat);
  auto alese = cauta_obiecte(sesiune, {atribut_clasa(kClasaCertificat), atribut_id(id)});
  if (!alese) return std::unexpected(eroare_token_din_pkcs11(alese.error()));
  if (alese->empty()) return std::unexpected(disparut);
  auto atribute = citeste_atribute(sesiune, alese->front(), {CKA_VALUE});
  if (!atribute) return std::unexpected(eroare_token_din_pkcs11(atribute.error()));
  auto valoare = valoare_atribut(*atribute);
  if (!valoare) return std::unexpected(disparut);
  auto info = info_certificat(*valoare, id);
  if (!info) return std::unexpected(disparut);
  return std::move(*info);
}

// Loads the module, logs in, finds the key and the certificate, then builds the chain. The key is
// looked up first, so a certificate without a key fails before any chain work.
std::expected<SesiuneSemnare, EroareToken> pregateste_semnarea(const std::string& cale_driver,
                                                               std::uint64_t slot,
                                                               std::string_view pin,
                                                               const std::string& certificat) {
  auto modul = incarca_driverul(cale_driver);
  if (!modul) return std::unexpected(modul.error());
  auto sesiune = deschide_sesiunea(std::move(*modul), slot, pin);
  if (!sesiune) return std::unexpected(sesiune.error());

  auto cheie = cauta_cheia_privata(*sesiune, certificat);
  if (!cheie) return std::unexpected(cheie.error());

  auto info = certificatul_ales(*sesiune, certificat);
  if (!info) return std::unexpected(info.error());
  const Octeti& ales = info->der;

  // Every other certificate on the token is a candidate for the chain. A failure to list or read
  // them is ignored and only makes the chain shorter.
  std::vector<Octeti> rezerva;
  if (auto toate = cauta_obiecte(*sesiune, {atribut_clasa(kClasaCertificat)})) {
    for (auto obiect : *toate) {
      auto valoare = citeste_atribute(*sesiune, obiect, {CKA_VALUE});
      if (!valoare) continue;
      auto octeti = valoare_atribut(*valoare);
      if (octeti && *octeti != ales) rezerva.push_back(std::move(*octeti));
    }
  }

  std::vector<Octeti> lant{ales};
  // Adds at most five issuers after the chosen certificate, comparing each issuer's name text with
  // the candidates' subjects. The walk stops at a self-signed certificate, one that does not
  // decode, or an issuer not on the token. Each candidate used is removed, so none is added twice.
  for (int pas = 0; pas < 5; ++pas) {
    const auto& curent = lant.back();
    auto emitent = emitent_certificat(curent);
    if (!emitent) break;
    if (subiect_certificat(curent) == emitent) break;  // self-signed
    auto gasit = std::ranges::find_if(
        rezerva, [&](const Octeti& c) { return subiect_certificat(c) == emitent; });
    if (gasit == rezerva.end()) break;
    lant.push_back(std::move(*gasit));
    rezerva.erase(gasit);
  }

  // The session moves into the result, so the log-in and the key handle stay valid for the whole
  // batch.
  return SesiuneSemnare{std::move(lant), std::move(info->titular), std::move(*sesiune), *cheie};
}

// The token signs the raw bytes with SHA-256 and RSA PKCS#1 v1.5. The first C_Sign, with a null
// buffer, only asks for the length and leaves the operation started by C_SignInit active. The
// second C_Sign produces the signature.
std::expected<Octeti, EroareToken> semneaza_cu_cheia(SesiuneSemnare& semnare,
                                                     std::span<const std::uint8_t> octeti) {
  const auto& sesiune = semnare.sesiune_token;
  auto& f = functii(sesiune.modul());
  CK_MECHANISM mecanism{CKM_SHA256_RSA_PKCS, nullptr, 0};
  if (CK_RV rv = f.C_SignInit(sesiune.maner(), &mecanism, semnare.cheie_privata); rv != CKR_OK)
    return std::unexpected(eroare("C_SignInit", rv));
  // The token only reads the data, whatever the header's lack of const says.
  auto* date = const_cast<CK_BYTE*>(octeti.data());
  CK_ULONG lungime = 0;
  if (CK_RV rv = f.C_Sign(sesiune.maner(), date, octeti.size(), nullptr, &lungime); rv != CKR_OK)
    return std::unexpected(eroare("C_Sign", rv));
  Octeti semnatura(lungime);
  if (CK_RV rv = f.C_Sign(sesiune.maner(), date, octeti.size(), semnatura.data(), &lungime);
      rv != CKR_OK)
    return std::unexpected(eroare("C_Sign", rv));
  // The signature is cut to the length the token actually wrote.
  semnatura.resize(lungime);
  return semnatura;
}

}  // namespace ziri::token
