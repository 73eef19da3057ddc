#pragma once
// What a scanner does to a printed page, for fixtures: turned a little,
// blurred, squeezed into a narrow grey range, with sensor noise.

#include <cstdint>

#include "comun.h"

namespace ziri::teanc::test {

struct Degradare {
  double grade = 0;        // turned about the centre, counter-clockwise
  double neclaritate = 0;  // Gaussian blur, sigma in pixels (0: none)
  std::uint8_t negru = 0;  // black becomes this grey ...
  std::uint8_t alb = 255;  // ... and white this one
  double zgomot = 0;       // Gaussian noise, sigma in grey levels
  std::uint32_t samanta = 1;
};

// The picture as scanned; same size, the corners turned in are white.
Poza degradeaza(const Poza& p, const Degradare& d);

}  // namespace ziri::teanc::test
