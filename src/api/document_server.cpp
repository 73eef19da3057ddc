/*
 * Reads entries of the server's document list into DocumentServer records. One JSON element can go
 * through the general reader, or a plain list reply can be parsed straight from its text. Both
 * paths share one field table, so they yield the same records.
 */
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
  // kMinimInTablou lets an array element stop after the date. The reader's error is dropped, so a
  // caller sees only nothing.
  auto d = cj::citeste(element, kCampuri, "DocumentServer", kMinimInTablou);
  if (!d) return std::nullopt;
  return std::move(*d);
}

std::optional<std::vector<DocumentServer>> citeste_lista_simpla(std::string_view text) {
  std::size_t p = 0;
  // p is a cursor into text that each step advances only on a match. Any mismatch returns nothing,
  // leaving the reply to the general reading.
  if (!cj::urmeaza(text, p, '{') || !cj::urmeaza_cheia(text, p, "data") ||
      !cj::urmeaza(text, p, '{') || !cj::urmeaza_cheia(text, p, "documenteDeSemnat") ||
      !cj::urmeaza(text, p, '['))
    return std::nullopt;
  std::vector<DocumentServer> documente;
  // An immediate ']' gives an empty list. Otherwise elements are read while a comma follows each
  // one, and then the closing ']' is required.
  if (!cj::urmeaza(text, p, ']')) {
    do {
      auto d = cj::citeste_simplu(text, p, kCampuri);
      if (!d) return std::nullopt;
      documente.push_back(std::move(*d));
    } while (cj::urmeaza(text, p, ','));
    if (!cj::urmeaza(text, p, ']')) return std::nullopt;
  }
  // Both closing braces must follow the array. For example, a second key after "documenteDeSemnat"
  // fails the first '}' check and falls back.
  if (!cj::urmeaza(text, p, '}') || !cj::urmeaza(text, p, '}') || !cj::doar_spatii(text, p))
    return std::nullopt;
  return documente;
}

}  // namespace ziri::api
