// Group 4 decoder on arbitrary bytes: the first four bytes pick the size.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "teanc/g4.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* date, std::size_t n) {
  if (n < 4) return 0;
  // Big-endian byte pairs pick the size: bytes 0x0B 0xB8 give 3000 % 3000 = 0, so width 1; height
  // likewise stays within 1 to 200.
  const std::uint32_t latime = 1 + ((date[0] << 8 | date[1]) % 3000);
  const std::uint32_t inaltime = 1 + ((date[2] << 8 | date[3]) % 200);
  std::vector<std::uint8_t> iesire;
  iesire.reserve(std::size_t{latime} * inaltime);
  const bool bun = ziri::teanc::decodeaza_g4({date + 4, n - 4}, latime, inaltime, iesire);
  const std::size_t maxim = std::size_t{latime} * inaltime;
  // Output must be whole rows and never past the picture, and a reported success must fill it
  // exactly.
  if (iesire.size() > maxim || (bun && iesire.size() != maxim) || iesire.size() % latime != 0)
    std::abort();
  // Every pixel must be bilevel: 0 or 255.
  for (auto v : iesire)
    if (v != 0 && v != 255) std::abort();
  return 0;
}
