#include "api/api.h"
#include "citire_json/citire_json.h"

namespace ziri::api {

namespace {

namespace cj = citire_json;

// Field order of the query's selection and of the array form.
constexpr cj::CampDe<DocumentServer> kCampuri[] = {
    {"id", &DocumentServer::id},
    {"tip", &DocumentServer::tip},
    {"tipEticheta", &DocumentServer::tip_eticheta, false},
    {"titlu", &DocumentServer::titlu},
    {"copil", &DocumentServer::copil, false},
    {"scoala", &DocumentServer::scoala, false},
    {"numar", &DocumentServer::numar, false},
    {"data", &DocumentServer::data, false},
    {"fisier", &DocumentServer::fisier, false},
    {"mime", &DocumentServer::mime, false},
    {"marime", &DocumentServer::marime, false},
};

// The array form names every field up to the date.
constexpr std::size_t kMinimInTablou = 8;

}  // namespace

std::optional<DocumentServer> citeste_document_server(const nlohmann::json& element) {
  auto d = cj::citeste(element, kCampuri, "DocumentServer", kMinimInTablou);
  if (!d) return std::nullopt;
  return std::move(*d);
}

}  // namespace ziri::api
