/*
 * Reads one BucataDeTrimis from the page's JSON by passing the value and the three field bindings,
 * in array-form order, to the shared citire_json reader.
 */
#include "teanc/bucata_de_trimis.h"

#include "citire_json/citire_json.h"

namespace ziri::teanc {

namespace {

namespace cj = citire_json;

// Field order of the array form.
constexpr cj::CampDe<BucataDeTrimis> kCampuri[] = {
    {"tip", &BucataDeTrimis::tip},
    {"id", &BucataDeTrimis::id},
    {"pagini", &BucataDeTrimis::pagini},
};

}  // namespace

std::expected<BucataDeTrimis, std::string> citeste_bucata_de_trimis(
    const nlohmann::ordered_json& valoare) {
  return cj::citeste(valoare, kCampuri, "BucataDeTrimis");
}

}  // namespace ziri::teanc
