#include "teanc/bucata_de_trimis.h"

#include <fmt/format.h>

#include <algorithm>

#include "citire_json/citire_json.h"

namespace ziri::teanc {

namespace {

namespace cj = citire_json;
using Json = nlohmann::ordered_json;
constexpr const char* kStruct = "struct BucataDeTrimis";

std::expected<std::vector<std::uint32_t>, std::string> citeste_pagini(const Json& v) {
  if (!v.is_array()) return std::unexpected(cj::tip_invalid(v, "a sequence"));
  std::vector<std::uint32_t> pagini;
  pagini.reserve(v.size());
  for (const auto& e : v) {
    auto n = cj::fara_semn<std::uint32_t>(e, "u32");
    if (!n) return std::unexpected(n.error());
    pagini.push_back(*n);
  }
  return pagini;
}

std::expected<BucataDeTrimis, std::string> din_obiect(const Json& obiect) {
  // Members are taken in ascending byte order of their keys, so an error in a
  // value is reported before a missing field.
  std::vector<const Json::object_t::value_type*> membri;
  for (const auto& m : obiect.get_ref<const Json::object_t&>()) membri.push_back(&m);
  std::sort(membri.begin(), membri.end(), [](auto* a, auto* b) { return a->first < b->first; });

  BucataDeTrimis b;
  bool are_tip = false, are_id = false, are_pagini = false;
  for (const auto* m : membri) {
    if (m->first == "tip" || m->first == "id") {
      auto t = cj::text(m->second);
      if (!t) return std::unexpected(t.error());
      (m->first == "tip" ? b.tip : b.id) = std::move(*t);
      (m->first == "tip" ? are_tip : are_id) = true;
    } else if (m->first == "pagini") {
      auto p = citeste_pagini(m->second);
      if (!p) return std::unexpected(p.error());
      b.pagini = std::move(*p);
      are_pagini = true;
    }
  }
  if (!are_tip) return std::unexpected(std::string("missing field `tip`"));
  if (!are_id) return std::unexpected(std::string("missing field `id`"));
  if (!are_pagini) return std::unexpected(std::string("missing field `pagini`"));
  return b;
}

std::expected<BucataDeTrimis, std::string> din_tablou(const Json& tablou) {
  auto lungime_invalida = [](std::size_t n) {
    return std::unexpected(
        fmt::format("invalid length {}, expected {} with 3 elements", n, kStruct));
  };
  BucataDeTrimis b;
  if (tablou.empty()) return lungime_invalida(0);
  auto tip = cj::text(tablou[0]);
  if (!tip) return std::unexpected(tip.error());
  b.tip = std::move(*tip);
  if (tablou.size() < 2) return lungime_invalida(1);
  auto id = cj::text(tablou[1]);
  if (!id) return std::unexpected(id.error());
  b.id = std::move(*id);
  if (tablou.size() < 3) return lungime_invalida(2);
  auto pagini = citeste_pagini(tablou[2]);
  if (!pagini) return std::unexpected(pagini.error());
  b.pagini = std::move(*pagini);
  if (tablou.size() > 3)
    return std::unexpected(
        fmt::format("invalid length {}, expected fewer elements in array", tablou.size()));
  return b;
}

}  // namespace

std::expected<BucataDeTrimis, std::string> citeste_bucata_de_trimis(const Json& valoare) {
  if (valoare.is_object()) return din_obiect(valoare);
  if (valoare.is_array()) return din_tablou(valoare);
  return std::unexpected(cj::tip_invalid(valoare, kStruct));
}

}  // namespace ziri::teanc
