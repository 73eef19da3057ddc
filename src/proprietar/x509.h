#pragma once
// A certificate's owner and the one way a certificate is read from DER.
// Users link libcrypto themselves.

#include <openssl/x509.h>

#include <cstdint>
#include <span>

#include "proprietar/proprietar.h"

namespace ziri {

using X509Ptr = Proprietar<X509, X509_free>;

// Exactly one certificate, nothing after it; null otherwise, with OpenSSL's
// reason left on its error queue.
inline X509Ptr decodeaza_certificat(std::span<const std::uint8_t> der) {
  if (der.empty()) return nullptr;
  const unsigned char* p = der.data();
  X509Ptr cert(d2i_X509(nullptr, &p, static_cast<long>(der.size())));
  if (!cert || p != der.data() + der.size()) return nullptr;
  return cert;
}

}  // namespace ziri
