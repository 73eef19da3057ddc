#pragma once
// Reading JSON texts with a nesting limit, strict records, and typed values
// out of parsed JSON with the error wording the page has always received:
// "invalid type: integer `5`, expected a string".

#include <fmt/format.h>

#include <cstdint>
#include <expected>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "secret/secret.h"

namespace ziri::citire_json {

using Json = nlohmann::ordered_json;

// Deepest nesting any text of ours may have (a top-level container is level
// 1). Far above what the records use; it keeps copies, dumps and walks of
// parsed values off the end of the stack.
inline constexpr int kAdancimeMaxima = 64;

enum class EroareParsare { Sintaxa, PreaAdanc };

namespace intern {

// The library's value builder behind a depth check made on every opening, so
// a deep text stops before any deep value exists. The lexer's buffer is wiped
// after each string, since a text may carry a PIN or a password.
template <class J>
struct DomLimitat final : nlohmann::json_sax<J> {
  using Baza = nlohmann::json_sax<J>;
  nlohmann::detail::json_sax_dom_parser<J> dom;
  int adancime = 0;
  int limita;
  bool prea_adanc = false;

  DomLimitat(J& radacina, int l) : dom(radacina, false), limita(l) {}

  bool deschide() {
    if (++adancime <= limita) return true;
    prea_adanc = true;
    return false;
  }
  bool null() override { return dom.null(); }
  bool boolean(bool v) override { return dom.boolean(v); }
  bool number_integer(typename Baza::number_integer_t v) override { return dom.number_integer(v); }
  bool number_unsigned(typename Baza::number_unsigned_t v) override {
    return dom.number_unsigned(v);
  }
  bool number_float(typename Baza::number_float_t v, const typename Baza::string_t& s) override {
    return dom.number_float(v, s);
  }
  bool string(typename Baza::string_t& v) override {
    bool bun = dom.string(v);
    secret::sterge(std::span(v.data(), v.capacity()));
    return bun;
  }
  bool binary(typename Baza::binary_t& v) override { return dom.binary(v); }
  bool start_object(std::size_t n) override { return deschide() && dom.start_object(n); }
  bool key(typename Baza::string_t& k) override { return dom.key(k); }
  bool end_object() override {
    --adancime;
    return dom.end_object();
  }
  bool start_array(std::size_t n) override { return deschide() && dom.start_array(n); }
  bool end_array() override {
    --adancime;
    return dom.end_array();
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    return false;
  }
};

// Drops the frame that parseaza_fara_urme reads a text in: the first and the
// last element of the outer array (the blank strings), and the array itself;
// the one value between them goes to `interior`. A text of more or fewer
// values than one is refused.
template <class J>
struct FaraCadru final : nlohmann::json_sax<J> {
  using Baza = nlohmann::json_sax<J>;
  DomLimitat<J>& interior;
  int adancime = 0;  // 1 inside the frame
  int elemente = 0;  // the frame's elements so far

  explicit FaraCadru(DomLimitat<J>& d) : interior(d) {}

  // Counts an element that starts at frame level; true when what starts is
  // part of the text's value (the frame's second element, or inside it).
  bool e_valoarea() { return adancime > 1 || ++elemente == 2; }

  bool null() override { return e_valoarea() ? interior.null() : false; }
  bool boolean(bool v) override { return e_valoarea() ? interior.boolean(v) : false; }
  bool number_integer(typename Baza::number_integer_t v) override {
    return e_valoarea() ? interior.number_integer(v) : false;
  }
  bool number_unsigned(typename Baza::number_unsigned_t v) override {
    return e_valoarea() ? interior.number_unsigned(v) : false;
  }
  bool number_float(typename Baza::number_float_t v, const typename Baza::string_t& s) override {
    return e_valoarea() ? interior.number_float(v, s) : false;
  }
  bool string(typename Baza::string_t& v) override {
    if (e_valoarea()) return interior.string(v);
    return elemente == 1 || elemente == 3;  // a blank string; a fourth element is refused
  }
  bool binary(typename Baza::binary_t& v) override {
    return e_valoarea() ? interior.binary(v) : false;
  }
  bool key(typename Baza::string_t& k) override {
    bool bun = interior.key(k);
    secret::sterge(std::span(k.data(), k.capacity()));
    return bun;
  }
  bool start_object(std::size_t n) override {
    if (adancime == 0 || !e_valoarea()) return false;
    ++adancime;
    return interior.start_object(n);
  }
  bool start_array(std::size_t n) override {
    if (adancime == 0) {
      adancime = 1;  // the frame
      return true;
    }
    if (!e_valoarea()) return false;
    ++adancime;
    return interior.start_array(n);
  }
  bool end_object() override {
    --adancime;
    return interior.end_object();
  }
  bool end_array() override {
    if (--adancime == 0) return elemente == 3;
    return interior.end_array();
  }
  bool parse_error(std::size_t p, const std::string& t,
                   const nlohmann::detail::exception& e) override {
    return interior.parse_error(p, t, e);
  }
};

}  // namespace intern

// One whole JSON text as a value; a text nested deeper than `limita` is
// refused while it is read. Whatever was built of a refused text is wiped.
template <class J = Json>
std::expected<J, EroareParsare> parseaza(std::string_view text, int limita = kAdancimeMaxima) {
  J radacina;
  intern::DomLimitat<J> cititor(radacina, limita);
  bool bun = false;
  try {
    bun = J::sax_parse(text, &cititor, nlohmann::detail::input_format_t::json, true);
  } catch (const std::exception&) {
    bun = false;
  }
  if (bun && !radacina.is_discarded()) return radacina;
  secret::sterge(radacina);
  return std::unexpected(cititor.prea_adanc ? EroareParsare::PreaAdanc : EroareParsare::Sintaxa);
}

// As parseaza, for a text that may hold a secret (a PIN, a password). The
// library's reader keeps the raw text of the token it reads and its decoded
// value in buffers of its own, which it outgrows and frees without wiping.
// So the text is read inside a frame, [" ... ",text," ... "], whose blank
// strings are as long as the text: the first grows those buffers to their
// final size before any of the text is read, the last overwrites what they
// held before they are freed. The framed copy is wiped. A leading byte order
// mark is dropped, as the library would.
template <class J = Json>
std::expected<J, EroareParsare> parseaza_fara_urme(std::string_view text,
                                                   int limita = kAdancimeMaxima) {
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  std::string incadrat;
  incadrat.reserve(3 * text.size() + 8);
  incadrat += "[\"";
  incadrat.append(text.size(), ' ');
  incadrat += "\",";
  incadrat += text;
  incadrat += ",\"";
  incadrat.append(text.size(), ' ');
  incadrat += "\"]";
  J radacina;
  intern::DomLimitat<J> cititor(radacina, limita);
  intern::FaraCadru<J> cadru(cititor);
  bool bun = false;
  try {
    bun = J::sax_parse(incadrat, &cadru, nlohmann::detail::input_format_t::json, true);
  } catch (const std::exception&) {
    bun = false;
  }
  secret::sterge(incadrat);
  if (bun && !radacina.is_discarded()) return radacina;
  secret::sterge(radacina);
  return std::unexpected(cititor.prea_adanc ? EroareParsare::PreaAdanc : EroareParsare::Sintaxa);
}

// Strict records: an object with named fields or an array of the fields in
// order, as the stored records have always been written. Duplicate known
// keys, missing required fields, a wrong kind, a wrong array length, nesting
// deeper than kAdancimeMaxima and anything after the value are refused;
// values of unknown keys are skipped whatever they hold.
enum class FelCamp {
  Text,         // a string
  TextSauNull,  // a string or null
  Intreg,       // an integer that fits i64
  FaraSemn,     // an integer from 0 to Camp::maxim
};

struct Camp {
  std::string_view nume;
  FelCamp fel;
  bool obligatoriu = true;
  std::uint64_t maxim = std::numeric_limits<std::uint64_t>::max();  // FaraSemn only
};

struct EroareInregistrare {
  enum class Fel {
    Sintaxa,          // not JSON; `mesaj` is the library's text
    DupaSfarsit,      // more text after the value; `mesaj` as for Sintaxa
    TipInvalid,       // a value of the wrong kind
    ValoareInvalida,  // an integer out of range
    Duplicat,
    Lipsa,
    PreaMulte,   // array form with more elements than fields
    PreaPutine,  // array form with fewer
    PreaAdanc,
  };
  Fel fel;
  std::string mesaj;         // the reader's wording, without a position
  std::size_t elemente = 0;  // array length seen, for PreaMulte / PreaPutine
  std::size_t citit = 0;     // bytes consumed when the reader stopped
  std::size_t pozitie = 0;   // the library's byte position, for Sintaxa / DupaSfarsit
};

// The fields' values in the order of `campuri` (none for an absent optional
// field). `nume` names the record in type texts: "struct Cont".
std::expected<std::vector<std::optional<Json>>, EroareInregistrare> citeste_inregistrare(
    std::string_view text, std::span<const Camp> campuri, std::string_view nume);

// What a value is, as a type-mismatch text names it.
inline std::string neasteptat(const Json& v) {
  switch (v.type()) {
    case Json::value_t::null:
      return "null";
    case Json::value_t::boolean:
      return fmt::format("boolean `{}`", v.get<bool>());
    case Json::value_t::number_integer:
      return fmt::format("integer `{}`", v.get<std::int64_t>());
    case Json::value_t::number_unsigned:
      return fmt::format("integer `{}`", v.get<std::uint64_t>());
    case Json::value_t::number_float: {
      std::string t = fmt::format("{}", v.get<double>());
      if (t.find_first_of(".eEn") == std::string::npos) t += ".0";
      return fmt::format("floating point `{}`", t);
    }
    case Json::value_t::string:
      return fmt::format("string {}", v.dump());
    case Json::value_t::array:
      return "sequence";
    case Json::value_t::object:
      return "map";
    default:
      return "unit value";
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
