#pragma once
// CCITT fax decoding: Group 4 (ITU-T T.6) and Group 3 (T.4, one- and
// two-dimensional). Stricter than libtiff on purpose: a stream that libtiff
// would patch up (bad code, wrong line length, early end, uncompressed mode)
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

// The filter's parameters that shape the bit stream.
struct ParametriFax {
  std::int64_t k = 0;    // below 0 Group 4; 0 Group 3 one-dimensional; above 0 mixed
  bool aliniat = false;  // every line starts on a byte boundary (/EncodedByteAlign)
};

// As `decodeaza_g4`, for any of the three codings. Group 3 lines may be
// preceded by fill bits and an end-of-line code (in the mixed coding followed
// by the one-bit tag: 1 one-dimensional, 0 two-dimensional); two end-of-line
// codes in a row (the return to control) end the picture like the
// end-of-block code. A one-dimensional line must fill the width exactly.
template <class Tampon>
bool decodeaza_fax(std::span<const std::uint8_t> date, std::uint32_t latime, std::uint32_t inaltime,
                   ParametriFax parametri, Tampon& iesire);
extern template bool decodeaza_fax(std::span<const std::uint8_t>, std::uint32_t, std::uint32_t,
                                   ParametriFax, std::vector<std::uint8_t>&);
extern template bool decodeaza_fax(std::span<const std::uint8_t>, std::uint32_t, std::uint32_t,
                                   ParametriFax, Pixeli&);

}  // namespace ziri::teanc
