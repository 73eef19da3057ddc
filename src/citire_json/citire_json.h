#pragma once
// Reading typed values out of parsed JSON, with the error wording the page
// has always received: "invalid type: integer `5`, expected a string".

#include <cstdint>
#include <expected>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>
#include <fmt/format.h>

namespace ziri::citire_json {

using Json = nlohmann::ordered_json;

// What a value is, as a type-mismatch text names it.
inline std::string neasteptat(const Json& v) {
  switch (v.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return fmt::format("boolean `{}`", v.get<bool>());
    case Json::value_t::number_integer: return fmt::format("integer `{}`", v.get<std::int64_t>());
    case Json::value_t::number_unsigned: return fmt::format("integer `{}`", v.get<std::uint64_t>());
    case Json::value_t::number_float: {
      std::string t = fmt::format("{}", v.get<double>());
      if (t.find_first_of(".eEn") == std::string::npos) t += ".0";
      return fmt::format("floating point `{}`", t);
    }
    case Json::value_t::string: return fmt::format("string {}", v.dump());
    case Json::value_t::array: return "sequence";
    case Json::value_t::object: return "map";
    default: return "unit value";
  }
}

inline std::string tip_invalid(const Json& v, std::string_view asteptat) {
  return fmt::format("invalid type: {}, expected {}", neasteptat(v), asteptat);
}

inline std::expected<std::string, std::string> text(const Json& v) {
  if (!v.is_string()) return std::unexpected(tip_invalid(v, "a string"));
  return v.get<std::string>();
}

inline std::expected<bool, std::string> boolean(const Json& v) {
  if (!v.is_boolean()) return std::unexpected(tip_invalid(v, "a boolean"));
  return v.get<bool>();
}

// An unsigned integer that fits `Max`; `nume` is the type's name in texts.
template <class T>
std::expected<T, std::string> fara_semn(const Json& v, std::string_view nume) {
  if (v.is_number_unsigned()) {
    auto n = v.get<std::uint64_t>();
    if (n > std::numeric_limits<T>::max())
      return std::unexpected(fmt::format("invalid value: integer `{}`, expected {}", n, nume));
    return static_cast<T>(n);
  }
  if (v.is_number_integer())  // only negative values land here
    return std::unexpected(
        fmt::format("invalid value: integer `{}`, expected {}", v.get<std::int64_t>(), nume));
  return std::unexpected(tip_invalid(v, nume));
}

}  // namespace ziri::citire_json
