#pragma once
// Finding the piece code on one grey picture: four corner crops first
// (bottom right, top left, top right, bottom left), then the whole picture;
// each region read as Data Matrix, QR, then both again on inverted grey,
// binarised locally (zxing-cpp's local-average method, made once a region
// and shared by its readings) with try-harder on. A quick map at
// half size finds the figures a symbol is found by (a QR finder, a Data
// Matrix L); a region or polarity without one is not read, so a page without
// a code costs a few passes over its pixels, not twenty readings, and the
// readings see only the part of a region around its figures.
// Pure functions of the picture; safe on any number of threads at once, each
// with its own SpatiuCautare, whose map buffers it reuses.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "teanc/cod_piesa.h"
#include "teanc/spatiu_cautare.h"

namespace ziri::teanc {

// The shortest side a code is looked for on: a smaller image or crop is not read.
inline constexpr std::uint32_t kLaturaMinima = 60;

// A square crop of side `latura` whose top-left pixel is (coloana, rand).
struct Decupaj {
  std::uint32_t coloana = 0;
  std::uint32_t rand = 0;
  std::uint32_t latura = 0;
  bool operator==(const Decupaj&) const = default;
};

// The first valid piece code: each corner crop in turn, then the whole
// picture. A region whose first symbol read is not a piece code gives
// nothing; other symbols of that region are not read.
std::optional<CodPagina> cauta_codul(std::span<const std::uint8_t> poza, std::uint32_t latime,
                                     std::uint32_t inaltime, SpatiuCautare& spatiu);

// The text of the first symbol read: Data Matrix, QR, then both inverted.
// Nothing unless latime and inaltime are at least kLaturaMinima and poza holds exactly
// latime × inaltime bytes.
std::optional<std::string> decodeaza_cod(std::span<const std::uint8_t> poza, std::uint32_t latime,
                                         std::uint32_t inaltime, SpatiuCautare& spatiu);

}  // namespace ziri::teanc
