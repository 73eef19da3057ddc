#pragma once
// A small DER writer: just the types a SignedData needs.

#include <chrono>
#include <cstdint>
#include <expected>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "octeti/octeti.h"

namespace ziri::cms_semnatura::der {

inline constexpr std::uint8_t kSecventa = 0x30;
inline constexpr std::uint8_t kSet = 0x31;

// One element: tag, definite length, and the parts' bytes one after another.
Octeti tlv(std::uint8_t tag, std::initializer_list<std::span<const std::uint8_t>> parti);
inline Octeti secventa(std::initializer_list<std::span<const std::uint8_t>> parti) {
  return tlv(kSecventa, parti);
}
// SET OF in DER order: the elements sorted by their encodings.
Octeti set_de(std::vector<Octeti> elemente, std::uint8_t tag = kSet);

Octeti intreg(unsigned valoare);
Octeti oid(std::string_view cu_puncte);
Octeti nul();
Octeti sir_octeti(std::span<const std::uint8_t> valoare);
// UTCTime YYMMDDHHMMSSZ; fails outside 1950..2049.
std::expected<Octeti, std::string> timp_utc(std::chrono::system_clock::time_point moment);

}  // namespace ziri::cms_semnatura::der
