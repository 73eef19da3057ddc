#pragma once
// JPEG 2000 pictures (/JPXDecode) through OpenJPEG.

#include <cstdint>
#include <optional>
#include <span>

#include "teanc/imagini.h"

namespace ziri::teanc {

// Working memory OpenJPEG may need for one picture: it holds every component
// as 32-bit samples.
inline constexpr std::uint64_t kMemorieJpx = std::uint64_t{1} << 30;

// A JP2 file or a bare codestream in 8-bit grey at its own size: one or two
// components give the first, three the luma of RGB (of sYCC the Y), four
// 255 − K. Nothing on a decoding error, above kPixeliMaxim pixels or
// kMemorieJpx of samples, both checked on the header before decoding.
std::optional<PozaGri> decodeaza_jpx(std::span<const std::uint8_t> date,
                                     DetinatorPixeli& detinator);

}  // namespace ziri::teanc
