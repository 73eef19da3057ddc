#pragma once
// Reading JSON texts with a nesting limit, strict records, and typed values
// out of parsed JSON with the error wording the page has always received:
// "invalid type: integer `5`, expected a string".

#include <fmt/format.h>

#include <array>
#include <cstdint>
#include <expected>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

namespace ziri::citire_json {

using Json = nlohmann::ordered_json;

// Deepest nesting any text of ours may have (a top-level container is level
// 1). Far above what the records use; it keeps copies, dumps and walks of
// parsed values off the end of the stack.
inline constexpr int kAdancimeMaxima = 64;

enum class EroareParsare { Sintaxa, PreaAdanc };

// One whole JSON text as a value; a text nested deeper than `limita` is
// refused while it is read. Whatever was built of a refused text is wiped.
// For nlohmann::json and nlohmann::ordered_json.
template <class J = Json>
std::expected<J, EroareParsare> parseaza(std::string_view text, int limita = kAdancimeMaxima);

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
                                                   int limita = kAdancimeMaxima);

// A value that holds a secret as compact text (invalid UTF-8 replaced). The
// text is written into room reserved up front, so no outgrown copy is freed
// unwiped, and the library's writer, which escapes each string through a
// buffer of its own, lives in storage wiped once it is done. `valoare` is
// wiped after.
std::string scrie_fara_urme(nlohmann::json& valoare);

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
  // An array of integers from 0 to Camp::maxim. Parsed values only: the
  // strict text reader refuses an array for it.
  ListaFaraSemn,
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
  // For Sintaxa / DupaSfarsit: the library's text without the name of its
  // error ("[json.exception.parse_error.101] "), which it prefixes by id.
  std::string descriere;
};

// A field of record `T`: its key, and the member its value goes to, whose
// type gives what the value may be: std::string a string,
// std::optional<std::string> a string or null (null leaves it empty),
// std::int64_t an integer that fits it, an unsigned type an integer from 0
// to its maximum, std::vector<std::uint32_t> an array of such integers.
template <class T>
using Membru = std::variant<std::string T::*, std::optional<std::string> T::*, std::int64_t T::*,
                            std::uint8_t T::*, std::uint32_t T::*, std::uint64_t T::*,
                            std::vector<std::uint32_t> T::*>;

template <class T>
struct CampDe {
  Camp camp;
  Membru<T> membru;

  template <class M>
  constexpr CampDe(std::string_view nume, M T::*m, bool obligatoriu = true)
      : camp{nume, fel_de<M>(), obligatoriu, maxim_de<M>()}, membru(m) {}

 private:
  template <class M>
  static constexpr FelCamp fel_de() {
    if constexpr (std::is_same_v<M, std::string>) return FelCamp::Text;
    if constexpr (std::is_same_v<M, std::optional<std::string>>) return FelCamp::TextSauNull;
    if constexpr (std::is_same_v<M, std::int64_t>) return FelCamp::Intreg;
    if constexpr (std::is_same_v<M, std::vector<std::uint32_t>>) return FelCamp::ListaFaraSemn;
    return FelCamp::FaraSemn;
  }
  template <class M>
  static constexpr std::uint64_t maxim_de() {
    if constexpr (std::is_unsigned_v<M>) return std::numeric_limits<M>::max();
    if constexpr (std::is_same_v<M, std::vector<std::uint32_t>>)
      return std::numeric_limits<std::uint32_t>::max();
    return std::numeric_limits<std::uint64_t>::max();
  }
};

namespace intern {

// What a field's value must be, as a type-mismatch text names it: "a string",
// "i64", "u32", "a sequence".
std::string_view asteptat(const Camp& c);
std::string_view nume_fara_semn(std::uint64_t maxim);

// The fields' values in the order of `campuri` (none for an absent optional
// field). `nume` names the record in type texts: "struct Cont".
std::expected<std::vector<std::optional<Json>>, EroareInregistrare> citeste_valori(
    std::string_view text, std::span<const Camp> campuri, std::string_view nume);

}  // namespace intern

// What a value is, as a type-mismatch text names it.
template <class J>
std::string neasteptat(const J& v) {
  switch (v.type()) {
    case J::value_t::null:
      return "null";
    case J::value_t::boolean:
      return fmt::format("boolean `{}`", v.template get<bool>());
    case J::value_t::number_integer:
      return fmt::format("integer `{}`", v.template get<std::int64_t>());
    case J::value_t::number_unsigned:
      return fmt::format("integer `{}`", v.template get<std::uint64_t>());
    case J::value_t::number_float: {
      std::string t = fmt::format("{}", v.template get<double>());
      if (t.find_first_of(".eEn") == std::string::npos) t += ".0";
      return fmt::format("floating point `{}`", t);
    }
    case J::value_t::string:
      return fmt::format("string {}", v.dump());
    case J::value_t::array:
      return "sequence";
    case J::value_t::object:
      return "map";
    default:
      return "unit value";
  }
}

template <class J>
std::string tip_invalid(const J& v, std::string_view asteptat) {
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

template <class N>
std::string valoare_invalida(N n, std::string_view asteptat) {
  return fmt::format("invalid value: integer `{}`, expected {}", n, asteptat);
}

// An unsigned integer that fits `T`; `nume` is the type's name in texts.
template <class T, class J>
std::expected<T, std::string> fara_semn(const J& v, std::string_view nume) {
  if (v.is_number_unsigned()) {
    auto n = v.template get<std::uint64_t>();
    if (n > std::numeric_limits<T>::max()) return std::unexpected(valoare_invalida(n, nume));
    return static_cast<T>(n);
  }
  if (v.is_number_integer())  // only negative values land here
    return std::unexpected(valoare_invalida(v.template get<std::int64_t>(), nume));
  return std::unexpected(tip_invalid(v, nume));
}

// Why a value can't go into a field, in the readers' wording.
struct Nepotrivire {
  bool in_afara_domeniului;  // an integer out of range, rather than a wrong kind
  std::string text;
};

namespace intern {

template <class J>
std::optional<Nepotrivire> nepotrivire_fara_semn(const J& v, std::uint64_t maxim) {
  if (v.is_number_unsigned() && v.template get<std::uint64_t>() <= maxim) return std::nullopt;
  auto nume = nume_fara_semn(maxim);
  auto n = fara_semn<std::uint64_t>(v, nume);
  if (n && *n <= maxim) return std::nullopt;
  if (n) return Nepotrivire{true, valoare_invalida(*n, nume)};
  return Nepotrivire{v.is_number_integer(), std::move(n.error())};
}

}  // namespace intern

// Why `v` can't go into field `c` (for a list, why its first such element
// can't), or nothing when it can.
template <class J>
std::optional<Nepotrivire> nepotrivire(const Camp& c, const J& v) {
  auto de_alt_fel = [&] { return Nepotrivire{false, tip_invalid(v, intern::asteptat(c))}; };
  switch (c.fel) {
    case FelCamp::Text:
      if (v.is_string()) return std::nullopt;
      return de_alt_fel();
    case FelCamp::TextSauNull:
      if (v.is_string() || v.is_null()) return std::nullopt;
      return de_alt_fel();
    case FelCamp::Intreg:
      if (v.is_number_unsigned() &&
          v.template get<std::uint64_t>() >
              static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
        return Nepotrivire{true, valoare_invalida(v.template get<std::uint64_t>(), "i64")};
      if (v.is_number_integer()) return std::nullopt;
      return de_alt_fel();
    case FelCamp::FaraSemn:
      return intern::nepotrivire_fara_semn(v, c.maxim);
    case FelCamp::ListaFaraSemn:
      if (!v.is_array()) return de_alt_fel();
      for (const auto& e : v)
        if (auto n = intern::nepotrivire_fara_semn(e, c.maxim)) return n;
      return std::nullopt;
  }
  return de_alt_fel();
}

// Puts one value into its member; false, leaving `tinta` as it was, when the
// value is not of the member's kind.
template <class T, class J>
bool pune(T& tinta, const CampDe<T>& c, const J& v) {
  if (nepotrivire(c.camp, v)) return false;
  std::visit(
      [&](auto m) {
        using M = std::remove_reference_t<decltype(tinta.*m)>;
        if constexpr (std::is_same_v<M, std::string>) {
          tinta.*m = v.template get<std::string>();
        } else if constexpr (std::is_same_v<M, std::optional<std::string>>) {
          if (v.is_null())
            (tinta.*m).reset();
          else
            tinta.*m = v.template get<std::string>();
        } else if constexpr (std::is_same_v<M, std::int64_t>) {
          tinta.*m = v.template get<std::int64_t>();
        } else if constexpr (std::is_same_v<M, std::vector<std::uint32_t>>) {
          M lista;
          lista.reserve(v.size());
          for (const auto& e : v)
            lista.push_back(static_cast<std::uint32_t>(e.template get<std::uint64_t>()));
          tinta.*m = std::move(lista);
        } else {
          tinta.*m = static_cast<M>(v.template get<std::uint64_t>());
        }
      },
      c.membru);
  return true;
}

// A record out of a parsed value: an object by its keys (unknown keys
// skipped; of two equal keys the value tree kept the last), or an array of
// the fields in table order, of at least `minim_in_tablou` elements and at
// most one per field. `nume` names the record in texts: "BucataDeTrimis".
// The error is the first of: a value not of its field's kind (of several,
// the one of the smallest key; in an array, the first), a missing required
// field in table order, a wrong array length, a value neither object nor
// array.
template <class T, std::size_t N, class J>
std::expected<T, std::string> citeste(const J& v, const CampDe<T> (&campuri)[N],
                                      std::string_view nume, std::size_t minim_in_tablou = N) {
  T t{};
  if (v.is_object()) {
    const CampDe<T>* gresit = nullptr;
    const J* valoare_gresita = nullptr;
    const CampDe<T>* lipsa = nullptr;
    for (const auto& c : campuri) {
      auto it = v.find(c.camp.nume);
      if (it == v.end()) {
        if (c.camp.obligatoriu && !lipsa) lipsa = &c;
      } else if (!pune(t, c, *it) && (!gresit || c.camp.nume < gresit->camp.nume)) {
        gresit = &c;
        valoare_gresita = &*it;
      }
    }
    if (gresit) return std::unexpected(nepotrivire(gresit->camp, *valoare_gresita)->text);
    if (lipsa) return std::unexpected(fmt::format("missing field `{}`", lipsa->camp.nume));
    return t;
  }
  if (!v.is_array()) return std::unexpected(tip_invalid(v, fmt::format("struct {}", nume)));
  for (std::size_t i = 0; i < N && i < v.size(); ++i)
    if (!pune(t, campuri[i], v[i]))
      return std::unexpected(nepotrivire(campuri[i].camp, v[i])->text);
  if (v.size() < minim_in_tablou)
    return std::unexpected(
        fmt::format("invalid length {}, expected struct {} with {} elements", v.size(), nume, N));
  if (v.size() > N)
    return std::unexpected(
        fmt::format("invalid length {}, expected fewer elements in array", v.size()));
  return t;
}

// The plain form: an object of known keys, each at most once, whose values
// are strings, nulls and integers of their fields' kinds, with every
// required field present. It is what our writers and servers write, and
// every reader above gives it the same record, so it is read by a direct
// scan with no value tree. Anything else (an unknown or repeated key, a
// surrogate escape, a value out of range, a syntax fault) is left to the
// library's reader, which also words the errors.

namespace intern {

struct Simplu {
  enum class Fel { Text, Null, Negativ, Pozitiv };
  Fel fel = Fel::Null;
  std::string text;
  std::int64_t negativ = 0;
  std::uint64_t pozitiv = 0;
};

// Scans a plain object from text[poz] (white space first allowed); on
// success `poz` is just past its closing brace and valori[i] holds field
// i's value (none for an absent optional field).
bool citeste_simplu(std::string_view text, std::size_t& poz, std::span<const Camp> campuri,
                    std::span<std::optional<Simplu>> valori);

// The fields' descriptions, without their members.
template <class T, std::size_t N>
std::array<Camp, N> descrieri(const CampDe<T> (&campuri)[N]) {
  std::array<Camp, N> d;
  for (std::size_t i = 0; i < N; ++i) d[i] = campuri[i].camp;
  return d;
}

template <class T>
void pune_simplu(T& tinta, const CampDe<T>& c, Simplu&& v) {
  std::visit(
      [&](auto m) {
        using M = std::remove_reference_t<decltype(tinta.*m)>;
        if constexpr (std::is_same_v<M, std::string>) {
          tinta.*m = std::move(v.text);
        } else if constexpr (std::is_same_v<M, std::optional<std::string>>) {
          if (v.fel == Simplu::Fel::Null)
            (tinta.*m).reset();
          else
            tinta.*m = std::move(v.text);
        } else if constexpr (std::is_same_v<M, std::int64_t>) {
          tinta.*m = v.fel == Simplu::Fel::Negativ ? v.negativ : static_cast<M>(v.pozitiv);
        } else if constexpr (std::is_unsigned_v<M>) {
          tinta.*m = static_cast<M>(v.pozitiv);
        }
        // A list is never plain: the scan refuses it.
      },
      c.membru);
}

}  // namespace intern

// JSON white space from `poz`, then `c`: true, and `poz` past it; false
// leaves `poz` after the white space.
bool urmeaza(std::string_view text, std::size_t& poz, char c);
// White space from `poz`, then the key `"cheie"` and its colon.
bool urmeaza_cheia(std::string_view text, std::size_t& poz, std::string_view cheie);
// Only white space from `poz` to the end.
bool doar_spatii(std::string_view text, std::size_t poz);

// A record in the plain form at text[poz], or nothing (`poz` then
// unspecified) when the text is not of it there.
template <class T, std::size_t N>
std::optional<T> citeste_simplu(std::string_view text, std::size_t& poz,
                                const CampDe<T> (&campuri)[N]) {
  std::array<std::optional<intern::Simplu>, N> valori;
  if (!intern::citeste_simplu(text, poz, intern::descrieri(campuri), valori)) return std::nullopt;
  T t{};
  for (std::size_t i = 0; i < N; ++i)
    if (valori[i]) intern::pune_simplu(t, campuri[i], std::move(*valori[i]));
  return t;
}

// A record out of a text, strictly, by the library's reader alone: read as
// described above, then put into its members as citeste would.
template <class T, std::size_t N>
std::expected<T, EroareInregistrare> citeste_inregistrare_cu_biblioteca(
    std::string_view text, const CampDe<T> (&campuri)[N], std::string_view nume) {
  auto valori = intern::citeste_valori(text, intern::descrieri(campuri), nume);
  if (!valori) return std::unexpected(std::move(valori.error()));
  T t{};
  for (std::size_t i = 0; i < N; ++i)
    if ((*valori)[i]) (void)pune(t, campuri[i], *(*valori)[i]);  // checked by the reader
  return t;
}

// The same record: a plain text by the direct scan, any other by the
// library's reader.
template <class T, std::size_t N>
std::expected<T, EroareInregistrare> citeste_inregistrare(std::string_view text,
                                                          const CampDe<T> (&campuri)[N],
                                                          std::string_view nume) {
  std::size_t poz = 0;
  if (auto t = citeste_simplu(text, poz, campuri); t && doar_spatii(text, poz))
    return std::move(*t);
  return citeste_inregistrare_cu_biblioteca(text, campuri, nume);
}

}  // namespace ziri::citire_json
