#include "apel/apel.h"

#include <fmt/format.h>

namespace ziri::apel {

std::string text_comanda_necunoscuta(std::string_view nume) {
  return fmt::format("Command {} not found", nume);
}

}  // namespace ziri::apel
