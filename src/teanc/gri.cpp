/*
 * Turns rows of decoded image samples into grey pixels, one byte each. randul checks a depth and
 * works out the padded byte size of a row. Rand::in_gri converts one row. PipelineGri feeds qpdf's
 * decoded bytes through it row by row, carrying partial rows across writes, while in_gri converts
 * a whole sample buffer at once. Both rely on the row size randul computed.
 */
#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "teanc/imagini_intern.h"

namespace ziri::teanc {

// Matches by substring: DeviceRGB and CalRGB give 3, DeviceCMYK gives 4, and any other or absent
// name gives 1.
std::size_t componente(const std::optional<std::string>& spatiu) {
  if (spatiu && spatiu->find("RGB") != std::string::npos) return 3;
  if (spatiu && spatiu->find("CMYK") != std::string::npos) return 4;
  return 1;
}

void Rand::in_gri(const std::uint8_t* s, std::uint8_t* o) const {
  if (paleta) {
    const auto& p = *paleta;
    if (biti == 8) {
      for (std::uint32_t x = 0; x < latime; ++x) o[x] = p[s[x]];
      return;
    }
    // Packed indices. With 4 bits, pixel 3 starts at bit 12, which is byte 1, shifted right by 8 −
    // 4 − 4 = 0, so it is the low nibble.
    const unsigned b = static_cast<unsigned>(biti), masca = (1u << b) - 1;
    for (std::uint32_t x = 0; x < latime; ++x) {
      const std::size_t bit = std::size_t{x} * b;
      o[x] = p[(s[bit / 8] >> (8 - b - bit % 8)) & masca];
    }
    return;
  }
  if (biti == 1) {
    // A set bit gives 255 and a clear bit gives 0.
    for (std::uint32_t x = 0; x < latime; ++x) o[x] = (s[x / 8] >> (7 - x % 8)) & 1 ? 255 : 0;
    return;
  }
  // 16-bit samples are big-endian: their first byte is the high one.
  const std::size_t pas = static_cast<std::size_t>(biti / 8);
  switch (componente) {
    case 3:
      for (std::uint32_t x = 0; x < latime; ++x) {
        const std::uint8_t* e = s + 3 * pas * x;
        // For 16-bit samples, only the first, high byte of each component is used.
        o[x] = luma(e[0], e[pas], e[2 * pas]);
      }
      break;
    case 4:
      for (std::uint32_t x = 0; x < latime; ++x)
        o[x] = static_cast<std::uint8_t>(255 - s[(4 * std::size_t{x} + 3) * pas]);
      break;
    default:
      if (pas == 1) {
        std::memcpy(o, s, latime);
      } else {
        for (std::uint32_t x = 0; x < latime; ++x) o[x] = s[pas * x];
      }
  }
}

std::optional<Rand> randul(std::uint32_t latime, std::int64_t biti,
                           const std::optional<std::string>& spatiu,
                           const std::array<std::uint8_t, 256>* paleta) {
  // Paletted samples are one index each, whatever the colour space.
  Rand r{latime, biti, paleta ? 1 : componente(spatiu), paleta, 0};
  if (paleta) {
    if (biti != 1 && biti != 2 && biti != 4 && biti != 8) return std::nullopt;
  } else if (biti == 1) {
    r.componente = 1;  // a bilevel picture's colour space plays no part
  } else if (biti != 8 && biti != 16) {
    return std::nullopt;
  }
  // Rows are padded to a byte. Width 10 with 3 components of 8 bits gives 30 bytes; width 10 at 1
  // bit gives (10 + 7) / 8 = 2.
  r.octeti = static_cast<std::size_t>(
      (std::uint64_t{latime} * r.componente * static_cast<std::uint64_t>(biti) + 7) / 8);
  return r;
}

void PipelineGri::write(unsigned char const* date, size_t marime) {
  total_ += marime;
  // The count includes bytes past the last row, which are otherwise dropped.
  if (total_ > kInflatMaxim) throw std::length_error("decoded data past the cap");
  while (marime > 0 && randuri_ < inaltime_) {
    // Whole rows go straight from the input when no partial row is pending; otherwise bytes gather
    // in partial_, even across write calls.
    if (partial_.empty() && marime >= rand_.octeti) {
      pune(date);
      date += rand_.octeti;
      marime -= rand_.octeti;
      continue;
    }
    const std::size_t luat = std::min(rand_.octeti - partial_.size(), marime);
    partial_.insert(partial_.end(), date, date + luat);
    date += luat;
    marime -= luat;
    if (partial_.size() == rand_.octeti) {
      pune(partial_.data());
      partial_.clear();
    }
  }
}

void PipelineGri::pune(const std::uint8_t* mostre) {
  const std::size_t inainte = poza_.size();
  poza_.resize(inainte + rand_.latime);  // within the capacity reserved
  rand_.in_gri(mostre, poza_.data() + inainte);
  ++randuri_;
}

std::optional<std::vector<std::uint8_t>> in_gri(std::span<const std::uint8_t> mostre,
                                                std::uint32_t latime, std::uint32_t inaltime,
                                                std::int64_t biti_componenta,
                                                const std::optional<std::string>& spatiu_culoare,
                                                const std::array<std::uint8_t, 256>* paleta) {
  if (std::uint64_t{latime} * inaltime > kPixeliMaxim) return std::nullopt;
  const auto rand = randul(latime, biti_componenta, spatiu_culoare, paleta);
  // Dividing avoids overflowing octeti × inaltime, and the max with 1 keeps a zero row size from
  // dividing by zero.
  if (!rand || mostre.size() / std::max<std::size_t>(rand->octeti, 1) < inaltime)
    return std::nullopt;
  std::vector<std::uint8_t> poza(std::size_t{latime} * inaltime);
  rand->randuri_in_gri(mostre.data(), inaltime, poza.data());
  return poza;
}

}  // namespace ziri::teanc
