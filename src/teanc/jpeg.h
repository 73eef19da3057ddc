#pragma once
// JPEG (DCT) pictures through libjpeg.

#include <cstdint>
#include <optional>
#include <span>

#include "teanc/buget_pixeli.h"
#include "teanc/spatiu_cautare.h"

namespace ziri::teanc {

// The JPEG decoder's own memory limit.
inline constexpr std::uint64_t kMemorieJpeg = 512ull * 1024 * 1024;

// A JPEG picture in 8-bit grey at its own size (CMYK through its K channel:
// libjpeg has no CMYK-to-grey conversion). Nothing on a decoding error, above
// kPixeliMaxim or the decoder's memory limit.
std::optional<PozaGri> decodeaza_jpeg(std::span<const std::uint8_t> date, SpatiuCautare& spatiu);

}  // namespace ziri::teanc
