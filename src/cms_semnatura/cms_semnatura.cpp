/*
 * Builds a detached CMS SignedData over a caller-given list of byte parts: it hashes them with
 * SHA-256 and hands only the DER of the signed attributes to the Semnatar callback.
 * construieste_cms decodes the first chain entry to get the signer's issuer and serial, encodes
 * the signing time and digest, and assembles the attribute SET. It then calls the callback once
 * and wraps the returned signature in SignerInfo, SignedData and ContentInfo using the der writer.
 * OpenSSL failures become Codare errors carrying the text from the thread's error queue, which is
 * cleared each time so that later calls start empty.
 */
#include "cms_semnatura/cms_semnatura.h"

#include <fmt/format.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <memory>

#include "cms_semnatura/der.h"
#include "proprietar/proprietar.h"
#include "proprietar/x509.h"

namespace ziri::cms_semnatura {

namespace {

constexpr std::string_view kIdSignedData = "1.2.840.113549.1.7.2";
constexpr std::string_view kIdData = "1.2.840.113549.1.7.1";
constexpr std::string_view kIdSha256 = "2.16.840.1.101.3.4.2.1";
constexpr std::string_view kSha256CuRsa = "1.2.840.113549.1.1.11";
constexpr std::string_view kContentType = "1.2.840.113549.1.9.3";
constexpr std::string_view kMessageDigest = "1.2.840.113549.1.9.4";
constexpr std::string_view kSigningTime = "1.2.840.113549.1.9.5";

EroareSemnatura eroare_der(std::string detaliu) {
  return EroareSemnatura{EroareSemnatura::Codare{std::move(detaliu)}};
}

// Takes only the oldest queued OpenSSL error and then empties the queue; with an empty queue the
// fixed fallback text is returned, and longer texts are cut to fit the 256-byte buffer.
std::string text_openssl() {
  char buf[256] = "eroare OpenSSL necunoscută";
  if (auto cod = ERR_get_error(); cod != 0) ERR_error_string_n(cod, buf, sizeof buf);
  ERR_clear_error();
  return buf;
}

// Re-encodes a decoded OpenSSL value with its i2d function.
template <class T>
std::expected<Octeti, EroareSemnatura> codeaza(const T* valoare,
                                               int (*i2d)(const T*, unsigned char**)) {
  // Starting with a null buffer makes i2d allocate the output; the bytes are copied into an Octeti
  // before OPENSSL_free, so the result owns no OpenSSL memory.
  unsigned char* buf = nullptr;
  int n = i2d(valoare, &buf);
  if (n < 0) return std::unexpected(eroare_der(text_openssl()));
  Octeti rezultat(buf, buf + n);
  OPENSSL_free(buf);
  return rezultat;
}

// One Attribute: the type and a SET OF holding the one value.
Octeti atribut_semnat(std::string_view tip, const Octeti& valoare) {
  return der::secventa({der::oid(tip), der::set_de({valoare})});
}

std::expected<Octeti, EroareSemnatura> sha256(
    std::span<const std::span<const std::uint8_t>> parti) {
  // Every step is chained through `bun`, so a failed init or update skips the remaining updates
  // and the final call, and the error text then comes from the OpenSSL queue.
  Proprietar<EVP_MD_CTX, EVP_MD_CTX_free> ctx(EVP_MD_CTX_new());
  bool bun = ctx && EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) == 1;
  for (auto parte : parti)
    bun = bun && EVP_DigestUpdate(ctx.get(), parte.data(), parte.size()) == 1;
  Octeti rezumat(32);
  unsigned n = 0;
  if (!bun || EVP_DigestFinal_ex(ctx.get(), rezumat.data(), &n) != 1)
    return std::unexpected(eroare_der(text_openssl()));
  return rezumat;
}

}  // namespace

std::string EroareSemnatura::text() const {
  struct {
    std::string operator()(const CertificatNecitit&) const {
      return "certificatul de pe token nu poate fi citit";
    }
    std::string operator()(const Codare& c) const {
      return fmt::format("nu s-a putut construi semnătura: {}", c.detaliu);
    }
    std::string operator()(const Semnare& s) const { return s.mesaj; }
  } vizitator;
  return std::visit(vizitator, fel);
}

std::expected<Octeti, EroareSemnatura> construieste_cms(
    const std::vector<Octeti>& lant, std::span<const std::span<const std::uint8_t>> parti_semnate,
    std::chrono::system_clock::time_point moment, const Semnatar& semnatar) {
  // Checked before anything is hashed or encoded, so an empty chain or an unreadable signer
  // certificate never reaches the callback.
  if (lant.empty()) return std::unexpected(EroareSemnatura{EroareSemnatura::CertificatNecitit{}});
  X509Ptr semnatar_x509 = decodeaza_certificat(lant.front());
  if (!semnatar_x509) {
    // Cleared so the decoding failure does not become the text of a later, unrelated OpenSSL
    // error.
    ERR_clear_error();
    return std::unexpected(EroareSemnatura{EroareSemnatura::CertificatNecitit{}});
  }

  auto timp = der::timp_utc(moment);
  if (!timp) return std::unexpected(eroare_der(std::move(timp.error())));
  auto rezumat = sha256(parti_semnate);
  if (!rezumat) return std::unexpected(rezumat.error());
  // set_de sorts the three attributes by their encodings, so the signed bytes are in DER order
  // whatever the order listed here.
  Octeti atribute = der::set_de({
      atribut_semnat(kContentType, der::oid(kIdData)),
      atribut_semnat(kMessageDigest, der::sir_octeti(*rezumat)),
      atribut_semnat(kSigningTime, *timp),
  });

  auto emitent = codeaza(X509_get_issuer_name(semnatar_x509.get()), i2d_X509_NAME);
  if (!emitent) return std::unexpected(emitent.error());
  auto serie = codeaza(X509_get0_serialNumber(semnatar_x509.get()), i2d_ASN1_INTEGER);
  if (!serie) return std::unexpected(serie.error());

  std::vector<Octeti> certificate;
  // Entries that fail to decode are dropped without error, so an unreadable entry cannot fail the
  // signature; the others are re-encoded by OpenSSL rather than copied as given.
  for (const Octeti& intrare : lant) {
    X509Ptr x = decodeaza_certificat(intrare);
    if (!x) {
      ERR_clear_error();
      continue;
    }
    auto cod = codeaza(static_cast<const X509*>(x.get()), i2d_X509);
    if (!cod) return std::unexpected(cod.error());
    certificate.push_back(std::move(*cod));
  }

  // The callback signs the attributes under the universal SET tag; in the
  // SignerInfo the same content stands under [0] IMPLICIT.
  auto semnatura = semnatar(atribute);
  if (!semnatura)
    return std::unexpected(EroareSemnatura{EroareSemnatura::Semnare{std::move(semnatura.error())}});
  // Only the first byte changes: 0x31 (SET) becomes 0xa0 (context tag 0, constructed), while the
  // length and content stay identical, so the signature made over the SET form still matches the
  // SignerInfo's [0] field.
  Octeti atribute_implicite = atribute;
  atribute_implicite[0] = 0xa0;

  Octeti algoritm_rezumat = der::secventa({der::oid(kIdSha256)});
  // SignerInfo version 1, identifying the signer by issuer name and serial number; the signature
  // algorithm carries an explicit NULL parameter.
  Octeti semnatar_info = der::secventa({
      der::intreg(1),
      der::secventa({*emitent, *serie}),
      algoritm_rezumat,
      atribute_implicite,
      der::secventa({der::oid(kSha256CuRsa), der::nul()}),
      der::sir_octeti(*semnatura),
  });
  // The certificates go in as [0] IMPLICIT SET OF, sorted like any other set; the encapsulated
  // content names the data type but holds no content, which makes the signature detached.
  Octeti date_semnate = der::secventa({
      der::intreg(1),
      der::set_de({algoritm_rezumat}),
      der::secventa({der::oid(kIdData)}),
      der::set_de(std::move(certificate), 0xa0),
      der::set_de({semnatar_info}),
  });
  // ContentInfo: the signedData type followed by the SignedData under explicit [0].
  return der::secventa({der::oid(kIdSignedData), der::tlv(0xa0, {date_semnate})});
}

}  // namespace ziri::cms_semnatura
