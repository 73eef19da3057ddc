#pragma once
// What the token sources share and nobody else sees: the PKCS#11 header and
// the state behind a ContextModul.

#include <dlfcn.h>
#include <p11-kit/pkcs11.h>

#include <memory>

#include "proprietar/proprietar.h"
#include "token/token.h"

namespace ziri::token {

static_assert(sizeof(CK_ULONG) == sizeof(unsigned long));

// A dlopen handle, closed when dropped.
using Biblioteca = Proprietar<void, dlclose>;

struct ContextModul::Stare {
  std::string cale;
  Biblioteca biblioteca;  // outlives every use of `functii`, which points into it
  CK_FUNCTION_LIST* functii = nullptr;
  int utilizatori = 0;  // operations holding the module; guarded by the registry
};

inline CK_FUNCTION_LIST& functii(const ContextModul& modul) { return *modul.stare().functii; }

// The CKR_* name of a return value, or "CKR_0x..." for one the standard does not name.
std::string nume_cod(CK_RV cod);

inline EsecPkcs11 esec(std::string functie, CK_RV cod) {
  return EsecPkcs11{std::move(functie), cod, {}};
}

inline EroareToken eroare(std::string functie, CK_RV cod) {
  return eroare_token_din_pkcs11(esec(std::move(functie), cod));
}

// C_GetSlotList with tokenPresent true.
std::expected<std::vector<CK_SLOT_ID>, EsecPkcs11> sloturi_cu_token(const ContextModul& modul);

// Objects matching the template, in the token's order.
std::expected<std::vector<CK_OBJECT_HANDLE>, EsecPkcs11> cauta_obiecte(
    const SesiuneToken& sesiune, std::vector<CK_ATTRIBUTE> sablon);

// The attributes the object provides among `tipuri`; absent ones are left out.
std::expected<std::vector<Atribut>, EsecPkcs11> citeste_atribute(
    const SesiuneToken& sesiune, CK_OBJECT_HANDLE obiect, std::vector<CK_ATTRIBUTE_TYPE> tipuri);

// RFC 4514 text of the issuer; none when the bytes are not a certificate.
std::optional<std::string> emitent_certificat(std::span<const std::uint8_t> der);

// A session on a slot that holds a token (else TokenAbsent), not logged in.
struct DeschideSesiunea {
  static std::expected<SesiuneToken, EroareToken> fara_autentificare(ContextModul modul,
                                                                     std::uint64_t slot);
};

// C_Login as the user; CKR_USER_ALREADY_LOGGED_IN counts as done.
std::expected<void, EroareToken> autentifica(const SesiuneToken& sesiune, std::string_view pin);

std::expected<CK_OBJECT_HANDLE, EroareToken> cauta_cheia_privata(const SesiuneToken& sesiune,
                                                                 std::string_view certificat);

// The first certificate object with the id, read and decoded; CertificatDisparut
// when there is none, it has no value, or the value is not one certificate.
std::expected<InfoCertificat, EroareToken> certificatul_ales(const SesiuneToken& sesiune,
                                                             std::string_view certificat);

}  // namespace ziri::token
