#include "teanc/cautare_cod.h"

namespace ziri::teanc {

std::optional<CodPagina> cauta_codul(std::span<const std::uint8_t>, std::uint32_t,
                                     std::uint32_t) {
  return std::nullopt;
}

}  // namespace ziri::teanc
