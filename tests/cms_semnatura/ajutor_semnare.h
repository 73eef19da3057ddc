#pragma once
// Test helpers for signatures: a small PKI made with the openssl tool, a software signer standing
// in for the token, a tiny DER reader for checking structure, and the openssl cms verifier.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace ajutor {

using Octeti = std::vector<std::uint8_t>;

struct Iesire {
  int cod = -1;
  std::string text;  // stdout and stderr together
};
Iesire ruleaza(const std::string& comanda);

Octeti citeste(const std::filesystem::path& p);
void scrie(const std::filesystem::path& p, std::span<const std::uint8_t> octeti);

// Root CA, intermediate CA and a signer (with Romanian letters in its name),
// made in `dosar`. `lant` is signer, intermediate, root, as DER.
struct Pki {
  explicit Pki(const std::filesystem::path& dosar);
  std::filesystem::path ca;  // the root, PEM, for -CAfile
  std::vector<Octeti> lant;
  std::filesystem::path cheie;            // the signer's private key, PEM
  std::shared_ptr<void> cheie_incarcata;  // EVP_PKEY

  // Signs like the token: RSA PKCS#1 v1.5 over the SHA-256 of the bytes.
  std::expected<Octeti, std::string> semneaza(std::span<const std::uint8_t> date) const;
};

// openssl cms -verify of a detached signature over `continut`; true when valid.
Iesire verifica_cms(const std::filesystem::path& dosar, const Pki& pki,
                    std::span<const std::uint8_t> cms, std::span<const std::uint8_t> continut);

// One DER element and, for constructed ones, its children.
struct Nod {
  std::uint8_t tag = 0;
  Octeti tot;  // the whole encoding
  Octeti continut;
  std::vector<Nod> copii;
};
// Throws std::runtime_error when the bytes are not exactly one element (or,
// with `rest_permis`, do not begin with one: the padding of a PDF's place).
Nod citeste_der(std::span<const std::uint8_t> octeti, bool rest_permis = false);

Octeti sha256(std::span<const std::uint8_t> octeti);

}  // namespace ajutor
