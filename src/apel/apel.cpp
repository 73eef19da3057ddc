/*
 * Builds what the bridge returns: the internal-error answers, the JSON envelope around every
 * answer, and the unknown-command message.
 */
#include "apel/apel.h"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

namespace ziri::apel {

Raspuns eroare_interna(const std::exception& e) {
  return {false, fmt::format("eroare internă: {}", e.what())};
}
Raspuns eroare_interna() { return {false, "eroare internă"}; }

std::string plic(Raspuns raspuns) {
  if (!raspuns.reusit)
    return "{\"err\":" +
           nlohmann::json(raspuns.text)
               .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) +
           "}";
  // Moved, not copied, so the wrapper can use the room kept past its end.
  std::string text = std::move(raspuns.text);
  text.insert(0, "{\"ok\":");
  text.push_back('}');
  return text;
}

std::string text_comanda_necunoscuta(std::string_view nume) {
  return fmt::format("Command {} not found", nume);
}

}  // namespace ziri::apel
