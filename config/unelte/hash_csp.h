#pragma once
// A script's hash source as the policy names it: 'sha256-<Base64 of its SHA-256>'.
#include <openssl/evp.h>
#include <openssl/sha.h>

#include <string>
#include <string_view>

inline std::string hash_csp(std::string_view date) {
  unsigned char rezumat[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(date.data()), date.size(), rezumat);
  unsigned char b64[64] = {};
  int n = EVP_EncodeBlock(b64, rezumat, SHA256_DIGEST_LENGTH);
  return "'sha256-" + std::string(reinterpret_cast<char*>(b64), n) + "'";
}
