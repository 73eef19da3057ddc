#pragma once
// One piece the user sends from a scanned stack, as the page passes it.
// Only the JSON shape is checked; the values are taken as they come.

#include <cstdint>
#include <expected>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace ziri::teanc {

struct BucataDeTrimis {
  std::string tip;
  std::string id;
  std::vector<std::uint32_t> pagini;
};

// Reads one element: an object {tip, id, pagini} (other keys skipped) or an
// array [tip, id, pagini]. The error is the reading error's text.
std::expected<BucataDeTrimis, std::string> citeste_bucata_de_trimis(
    const nlohmann::ordered_json& valoare);

}  // namespace ziri::teanc
