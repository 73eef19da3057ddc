#pragma once
// Inner steps of the stack reader that only tests call on their own. The
// product reaches them through cod_pagina and cauta_codul; they are defined
// beside those, in src/teanc/cod_pagina.cpp, gri.cpp and cautare_cod.cpp.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "teanc/cautare_cod.h"
#include "teanc/imagini.h"
#include "teanc/jpeg.h"
#include "teanc/spatiu_cautare.h"

namespace ziri::teanc {

// The images whose width and height (as unsigned 32-bit) are both at least
// kLaturaMinima, in order.
std::vector<ImaginePagina> imagini_utile(std::span<const ImaginePagina> imagini);

// Samples to grey: 8 or 16 bits (the high byte) with 1 (default), 3 ("RGB" in
// the colour-space name) or 4 ("CMYK": 255 − K) components, or 1 bit MSB
// first with rows padded to bytes. With `paleta`, the samples are indices of
// 1, 2, 4 or 8 bits (rows padded to bytes) looked up in it. Nothing for other
// depths, short samples, or more than kPixeliMaxim pixels. Bytes past the
// picture are ignored.
std::optional<std::vector<std::uint8_t>> in_gri(
    std::span<const std::uint8_t> mostre, std::uint32_t latime, std::uint32_t inaltime,
    std::int64_t biti_componenta, const std::optional<std::string>& spatiu_culoare,
    const std::array<std::uint8_t, 256>* paleta = nullptr);

// 0.3 of the shorter side (single-precision product, truncated), at most the
// width and the height.
std::uint32_t latura_decupajului(std::uint32_t latime, std::uint32_t inaltime);

// The four corner crops in reading order: bottom right, top left, top right,
// bottom left. Corners of the picture as stored; the page's /Rotate plays no part.
std::array<Decupaj, 4> decupajele(std::uint32_t latime, std::uint32_t inaltime);

// One polarity: Data Matrix first (each L-shaped figure in a box centred on
// it), then QR over the whole picture. A symbol anywhere in the picture is
// read; the inverted polarity is read only where a light figure stands in a
// dark surround.
std::optional<std::string> incearca_cititoarele(std::span<const std::uint8_t> poza,
                                                std::uint32_t latime, std::uint32_t inaltime,
                                                bool inversat, SpatiuCautare& spatiu);

// The steps with the test thread's own workspace, as the reader gives each
// worker one for all its pages.
inline SpatiuCautare& spatiu_de_test() {
  thread_local SpatiuCautare spatiu;
  return spatiu;
}

inline std::optional<std::string> incearca_cititoarele(std::span<const std::uint8_t> poza,
                                                       std::uint32_t latime, std::uint32_t inaltime,
                                                       bool inversat) {
  return incearca_cititoarele(poza, latime, inaltime, inversat, spatiu_de_test());
}

inline std::optional<CodPagina> cauta_codul(std::span<const std::uint8_t> poza,
                                            std::uint32_t latime, std::uint32_t inaltime) {
  return cauta_codul(poza, latime, inaltime, spatiu_de_test());
}

inline std::optional<std::string> decodeaza_cod(std::span<const std::uint8_t> poza,
                                                std::uint32_t latime, std::uint32_t inaltime) {
  return decodeaza_cod(poza, latime, inaltime, spatiu_de_test());
}

inline std::optional<PozaGri> poza_gri(const ImaginePagina& imagine) {
  return poza_gri(imagine, spatiu_de_test());
}

inline std::optional<PozaGri> decodeaza_jpeg(std::span<const std::uint8_t> date) {
  return decodeaza_jpeg(date, spatiu_de_test());
}

inline PaginaTeanc cod_pagina(std::uint32_t numar_pagina, std::span<const ImaginePagina> imagini) {
  return cod_pagina(numar_pagina, imagini, spatiu_de_test());
}

}  // namespace ziri::teanc
