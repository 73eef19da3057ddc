#include <limits>

#include "api/api.h"

namespace ziri::api {

namespace {

using nlohmann::json;

enum class Fel { text_obligatoriu, text, optional, marime };

struct Camp {
  const char* cheie;
  Fel fel;
};

// Field order of the query's selection and of the array form.
constexpr Camp campuri[11] = {
    {"id", Fel::text_obligatoriu}, {"tip", Fel::text_obligatoriu},
    {"tipEticheta", Fel::text},    {"titlu", Fel::text_obligatoriu},
    {"copil", Fel::text},          {"scoala", Fel::text},
    {"numar", Fel::optional},      {"data", Fel::optional},
    {"fisier", Fel::text},         {"mime", Fel::text},
    {"marime", Fel::marime},
};

struct Tinte {
  DocumentServer& d;
  std::string* text(std::size_t i) {
    std::string* t[11] = {&d.id,   &d.tip,  &d.tip_eticheta, &d.titlu, &d.copil, &d.scoala,
                          nullptr, nullptr, &d.fisier,       &d.mime,  nullptr};
    return t[i];
  }
};

// One value at field `i`; false refuses the element.
bool pune(DocumentServer& d, std::size_t i, const json& v) {
  switch (campuri[i].fel) {
    case Fel::text_obligatoriu:
    case Fel::text:
      if (!v.is_string()) return false;
      *Tinte{d}.text(i) = v.get<std::string>();
      return true;
    case Fel::optional: {
      auto& tinta = i == 6 ? d.numar : d.data;
      if (v.is_null())
        tinta.reset();
      else if (v.is_string())
        tinta = v.get<std::string>();
      else
        return false;
      return true;
    }
    case Fel::marime:
      if (v.is_number_integer() && !v.is_number_unsigned()) {
        d.marime = v.get<std::int64_t>();
        return true;
      }
      if (v.is_number_unsigned() &&
          v.get<std::uint64_t>() <=
              static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
        d.marime = static_cast<std::int64_t>(v.get<std::uint64_t>());
        return true;
      }
      return false;
  }
  return false;
}

}  // namespace

std::optional<DocumentServer> citeste_document_server(const json& element) {
  DocumentServer d;
  if (element.is_object()) {
    // The value tree already kept the last of two equal keys.
    for (std::size_t i = 0; i < std::size(campuri); ++i) {
      auto it = element.find(campuri[i].cheie);
      if (it == element.end()) {
        if (campuri[i].fel == Fel::text_obligatoriu) return std::nullopt;
        continue;
      }
      if (!pune(d, i, *it)) return std::nullopt;
    }
    return d;
  }
  if (element.is_array()) {
    if (element.size() < 8 || element.size() > 11) return std::nullopt;
    for (std::size_t i = 0; i < element.size(); ++i)
      if (!pune(d, i, element[i])) return std::nullopt;
    return d;
  }
  return std::nullopt;
}

}  // namespace ziri::api
