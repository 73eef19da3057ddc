#pragma once
// CCITT Group 4 (ITU-T T.6) decoding. Stricter than libtiff on purpose: a
// stream that libtiff would patch up (bad code, early end, uncompressed mode)
// is refused here, so a damaged scan is passed over instead of searched.

#include <cstdint>
#include <span>
#include <vector>

#include "teanc/pixeli.h"

namespace ziri::teanc {

// Decodes `inaltime` lines of `latime` pixels (bits MSB first, the line above
// the first one all white) and appends latime bytes per line to `iesire`:
// 255 white, 0 black. The end-of-block code ends the picture early: the lines
// still missing are appended white. Returns false on a code that is not
// valid, on data that end before the last line and before the end-of-block
// code, and on the extension (uncompressed) mode; `iesire` then holds the
// lines decoded so far. Appends at most latime × inaltime bytes: the caller
// caps that product and reserves it. `Tampon` is a vector of bytes: plain,
// or the picture's Pixeli.
template <class Tampon>
bool decodeaza_g4(std::span<const std::uint8_t> date, std::uint32_t latime, std::uint32_t inaltime,
                  Tampon& iesire);
extern template bool decodeaza_g4(std::span<const std::uint8_t>, std::uint32_t, std::uint32_t,
                                  std::vector<std::uint8_t>&);
extern template bool decodeaza_g4(std::span<const std::uint8_t>, std::uint32_t, std::uint32_t,
                                  Pixeli&);

}  // namespace ziri::teanc
