#pragma once
// Detached CMS signatures (RFC 5652 SignedData) over the bytes a PDF
// signature covers. The private key never comes here: the DER of the signed
// attributes goes to a callback (the token, in the signing batch), which
// returns the raw RSA PKCS#1 v1.5 / SHA-256 signature over them.

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "octeti/octeti.h"

namespace ziri::cms_semnatura {

struct EroareSemnatura {
  // No certificate, or the signer's certificate does not decode.
  struct CertificatNecitit {};
  // An encoding failure; `detaliu` is the encoder's own text.
  struct Codare {
    std::string detaliu;
  };
  // The signing callback's text, passed on unchanged.
  struct Semnare {
    std::string mesaj;
  };
  std::variant<CertificatNecitit, Codare, Semnare> fel;

  std::string text() const;
};

// Gets the exact DER of the signed attributes (a SET OF, tag 0x31) and returns
// the signature value over them, or an error text shown to the user as is.
using Semnatar = std::function<std::expected<Octeti, std::string>(std::span<const std::uint8_t>)>;

// Builds the ContentInfo DER: SHA-256, sha256WithRSAEncryption, the signed
// attributes contentType, signingTime (`moment` in whole seconds, UTCTime, so
// years 1950 to 2049 only) and messageDigest, and every entry of `lant` that
// decodes as a certificate. `lant` starts with the signer's certificate.
// The signed content is `parti_semnate` one after another (a PDF's byte
// range: the file before and after its hole), hashed where they lie.
// Calls `semnatar` at most once, and never when the chain or the time fails.
std::expected<Octeti, EroareSemnatura> construieste_cms(
    const std::vector<Octeti>& lant, std::span<const std::span<const std::uint8_t>> parti_semnate,
    std::chrono::system_clock::time_point moment, const Semnatar& semnatar);

}  // namespace ziri::cms_semnatura
