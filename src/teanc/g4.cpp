#include "teanc/g4.h"

namespace ziri::teanc {

bool decodeaza_g4(std::span<const std::uint8_t>, std::uint32_t, std::uint32_t,
                  std::vector<std::uint8_t>&) {
  return false;
}

}  // namespace ziri::teanc
