// Token errors and the PKCS#11 client's failure texts.
#include <fmt/format.h>

#include <array>
#include <utility>

#include "token/intern.h"

namespace ziri::token {

namespace {

// The preprocessor's # operator turns each constant into its own spelling, so each name in the
// table matches the constant beside it.
#define ZIRI_COD(nume) \
  std::pair<CK_RV, const char*> { nume, #nume }
// nume_cod searches this table linearly; codes missing from it get a generic text there.
constexpr std::array kCoduri = {
    ZIRI_COD(CKR_OK),
    ZIRI_COD(CKR_CANCEL),
    ZIRI_COD(CKR_HOST_MEMORY),
    ZIRI_COD(CKR_SLOT_ID_INVALID),
    ZIRI_COD(CKR_GENERAL_ERROR),
    ZIRI_COD(CKR_FUNCTION_FAILED),
    ZIRI_COD(CKR_ARGUMENTS_BAD),
    ZIRI_COD(CKR_CANT_LOCK),
    ZIRI_COD(CKR_ATTRIBUTE_SENSITIVE),
    ZIRI_COD(CKR_ATTRIBUTE_TYPE_INVALID),
    ZIRI_COD(CKR_ATTRIBUTE_VALUE_INVALID),
    ZIRI_COD(CKR_DATA_INVALID),
    ZIRI_COD(CKR_DATA_LEN_RANGE),
    ZIRI_COD(CKR_DEVICE_ERROR),
    ZIRI_COD(CKR_DEVICE_MEMORY),
    ZIRI_COD(CKR_DEVICE_REMOVED),
    ZIRI_COD(CKR_FUNCTION_CANCELED),
    ZIRI_COD(CKR_FUNCTION_NOT_SUPPORTED),
    ZIRI_COD(CKR_KEY_HANDLE_INVALID),
    ZIRI_COD(CKR_KEY_SIZE_RANGE),
    ZIRI_COD(CKR_KEY_TYPE_INCONSISTENT),
    ZIRI_COD(CKR_KEY_FUNCTION_NOT_PERMITTED),
    ZIRI_COD(CKR_MECHANISM_INVALID),
    ZIRI_COD(CKR_MECHANISM_PARAM_INVALID),
    ZIRI_COD(CKR_OBJECT_HANDLE_INVALID),
    ZIRI_COD(CKR_OPERATION_ACTIVE),
    ZIRI_COD(CKR_OPERATION_NOT_INITIALIZED),
    ZIRI_COD(CKR_PIN_INCORRECT),
    ZIRI_COD(CKR_PIN_INVALID),
    ZIRI_COD(CKR_PIN_LEN_RANGE),
    ZIRI_COD(CKR_PIN_EXPIRED),
    ZIRI_COD(CKR_PIN_LOCKED),
    ZIRI_COD(CKR_SESSION_CLOSED),
    ZIRI_COD(CKR_SESSION_COUNT),
    ZIRI_COD(CKR_SESSION_HANDLE_INVALID),
    ZIRI_COD(CKR_SESSION_PARALLEL_NOT_SUPPORTED),
    ZIRI_COD(CKR_SIGNATURE_INVALID),
    ZIRI_COD(CKR_SIGNATURE_LEN_RANGE),
    ZIRI_COD(CKR_TEMPLATE_INCOMPLETE),
    ZIRI_COD(CKR_TEMPLATE_INCONSISTENT),
    ZIRI_COD(CKR_TOKEN_NOT_PRESENT),
    ZIRI_COD(CKR_TOKEN_NOT_RECOGNIZED),
    ZIRI_COD(CKR_USER_ALREADY_LOGGED_IN),
    ZIRI_COD(CKR_USER_NOT_LOGGED_IN),
    ZIRI_COD(CKR_USER_PIN_NOT_INITIALIZED),
    ZIRI_COD(CKR_USER_TYPE_INVALID),
    ZIRI_COD(CKR_USER_ANOTHER_ALREADY_LOGGED_IN),
    ZIRI_COD(CKR_BUFFER_TOO_SMALL),
    ZIRI_COD(CKR_CRYPTOKI_NOT_INITIALIZED),
    ZIRI_COD(CKR_CRYPTOKI_ALREADY_INITIALIZED),
    ZIRI_COD(CKR_FUNCTION_REJECTED),
};
#undef ZIRI_COD

}  // namespace

// Tries the table first, then the vendor range counted from CKR_VENDOR_DEFINED, then raw hex.
// CKR_VENDOR_DEFINED + 0x12 gives "CKR_VENDOR_DEFINED+0x12". CKR_NEED_TO_CREATE_THREADS (0x9),
// which is not in the table, gives "CKR_0x00000009".
std::string nume_cod(CK_RV cod) {
  for (const auto& [valoare, nume] : kCoduri)
    if (valoare == cod) return nume;
  if (cod >= CKR_VENDOR_DEFINED)
    return fmt::format("CKR_VENDOR_DEFINED+{:#x}", cod - CKR_VENDOR_DEFINED);
  return fmt::format("CKR_{:#010x}", cod);
}

// With a code, the text is the function, the code's name and the code in hex, such as "C_Login:
// CKR_PIN_INCORRECT (0x000000a0)". Without a code, it is the function and the free-text
// description.
std::string EsecPkcs11::text() const {
  if (cod) return fmt::format("{}: {} ({:#010x})", functie, nume_cod(*cod), *cod);
  return fmt::format("{}: {}", functie, descriere);
}

// Only these three codes become error kinds of their own. Every other code, and any failure
// without a code, becomes Alta carrying the full text from text().
EroareToken eroare_token_din_pkcs11(const EsecPkcs11& esec) {
  if (esec.cod) {
    switch (*esec.cod) {
      case CKR_PIN_INCORRECT:
        return {EroareToken::PinTokenGresit{}};
      case CKR_PIN_LOCKED:
        return {EroareToken::PinTokenBlocat{}};
      case CKR_TOKEN_NOT_PRESENT:
        return {EroareToken::TokenAbsent{}};
      default:
        break;
    }
  }
  return {EroareToken::Alta{esec.text()}};
}

// Each kind has one fixed Romanian message. Only DriverNeincarcat and Alta add their own detail,
// inside the message.
std::string EroareToken::text() const {
  struct Vizitator {
    std::string operator()(const DriverNeincarcat& d) const {
      return fmt::format("driverul tokenului nu a putut fi încărcat ({})", d.text);
    }
    std::string operator()(const TokenAbsent&) const {
      return "tokenul nu e introdus în calculator";
    }
    std::string operator()(const PinTokenGresit&) const { return "PIN-ul tokenului e greșit"; }
    std::string operator()(const PinTokenBlocat&) const {
      return "PIN-ul tokenului e blocat; deblocați-l cu aplicația furnizorului";
    }
    std::string operator()(const FaraCertificat&) const {
      return "pe token nu s-a găsit niciun certificat de semnătură";
    }
    std::string operator()(const CertificatDisparut&) const {
      return "certificatul ales nu mai e pe token";
    }
    std::string operator()(const Alta& a) const {
      return fmt::format("eroare la token: {}", a.text);
    }
  };
  return std::visit(Vizitator{}, fel);
}

}  // namespace ziri::token
