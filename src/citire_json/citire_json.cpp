#include "citire_json/citire_json.h"

#include <iterator>

namespace ziri::citire_json {

namespace {

using Fel = EroareInregistrare::Fel;

// An input iterator that remembers how far the parser has read, for the
// position of our own errors.
struct IteratorNumarat {
  using iterator_category = std::input_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = const char&;

  const char* p;
  const char** citit;

  reference operator*() const { return *p; }
  IteratorNumarat& operator++() {
    *citit = ++p;
    return *this;
  }
  IteratorNumarat operator++(int) {
    auto vechi = *this;
    ++*this;
    return vechi;
  }
  bool operator==(const IteratorNumarat& alt) const { return p == alt.p; }
};

std::string nume_fara_semn(std::uint64_t maxim) {
  if (maxim <= 0xFF) return "u8";
  if (maxim <= 0xFFFF) return "u16";
  if (maxim <= 0xFFFFFFFF) return "u32";
  return "u64";
}

std::string asteptat(const Camp& c) {
  switch (c.fel) {
    case FelCamp::Text:
    case FelCamp::TextSauNull:
      return "a string";
    case FelCamp::Intreg:
      return "i64";
    case FelCamp::FaraSemn:
      return nume_fara_semn(c.maxim);
  }
  return "a value";
}

// Builds the record from parse events; the first fault stops the parse.
struct Cititor final : nlohmann::json_sax<Json> {
  std::span<const Camp> campuri;
  std::string_view nume;
  const char* inceput;
  const char* citit;

  std::vector<std::optional<Json>> valori;
  std::optional<EroareInregistrare> eroare;
  int adancime = 0;
  bool in_tablou = false;  // the top level is the array form
  int camp = -1;           // field of the next depth-1 value; -1 skips it
  std::size_t elemente = 0;
  bool gata = false;  // the top-level value has ended

  Cititor(std::string_view text, std::span<const Camp> c, std::string_view n)
      : campuri(c), nume(n), inceput(text.data()), citit(text.data()), valori(c.size()) {}

  bool esec(Fel fel, std::string mesaj, std::size_t elemente_vazute = 0) {
    eroare = EroareInregistrare{fel, std::move(mesaj), elemente_vazute,
                                static_cast<std::size_t>(citit - inceput), 0};
    return false;
  }

  // A depth-1 value in the array form goes to the next field.
  bool urmatorul_element() {
    if (adancime != 1 || !in_tablou) return true;
    if (elemente >= campuri.size())
      return esec(Fel::PreaMulte,
                  fmt::format("invalid length {}, expected {} elements in sequence", elemente + 1,
                              campuri.size()),
                  elemente + 1);
    camp = static_cast<int>(elemente++);
    return true;
  }

  bool potrivit(const Camp& c, const Json& v) {
    switch (c.fel) {
      case FelCamp::Text:
        if (v.is_string()) return true;
        break;
      case FelCamp::TextSauNull:
        if (v.is_string() || v.is_null()) return true;
        break;
      case FelCamp::Intreg:
        if (v.is_number_unsigned() &&
            v.get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX))
          return esec(Fel::ValoareInvalida, fmt::format("invalid value: integer `{}`, expected i64",
                                                        v.get<std::uint64_t>()));
        if (v.is_number_integer()) return true;
        break;
      case FelCamp::FaraSemn: {
        auto n = fara_semn<std::uint64_t>(v, asteptat(c));
        if (n && *n <= c.maxim) return true;
        if (n)
          return esec(Fel::ValoareInvalida,
                      fmt::format("invalid value: integer `{}`, expected {}", *n, asteptat(c)));
        if (v.is_number_integer()) return esec(Fel::ValoareInvalida, n.error());
        break;
      }
    }
    return esec(Fel::TipInvalid, tip_invalid(v, asteptat(c)));
  }

  bool valoare(Json v) {
    if (adancime == 0) return esec(Fel::TipInvalid, tip_invalid(v, fmt::format("struct {}", nume)));
    if (!urmatorul_element()) return false;
    if (adancime > 1 || camp < 0) return true;
    auto i = static_cast<std::size_t>(camp);
    if (!potrivit(campuri[i], v)) return false;
    valori[i] = std::move(v);
    return true;
  }

  bool null() override { return valoare(nullptr); }
  bool boolean(bool b) override { return valoare(b); }
  bool number_integer(number_integer_t n) override { return valoare(n); }
  bool number_unsigned(number_unsigned_t n) override { return valoare(n); }
  bool number_float(number_float_t x, const string_t&) override { return valoare(x); }
  bool string(string_t& s) override { return valoare(s); }
  bool binary(binary_t&) override {
    return esec(Fel::TipInvalid, "invalid type: byte array, expected a value");
  }

  bool deschide(bool tablou) {
    if (adancime == 0) {
      in_tablou = tablou;
    } else {
      if (!urmatorul_element()) return false;
      if (adancime == 1 && camp >= 0)
        return esec(Fel::TipInvalid,
                    tip_invalid(tablou ? Json::array() : Json::object(),
                                asteptat(campuri[static_cast<std::size_t>(camp)])));
    }
    if (++adancime > kAdancimeMaxima) return esec(Fel::PreaAdanc, "recursion limit exceeded");
    return true;
  }
  bool start_object(std::size_t) override { return deschide(false); }
  bool start_array(std::size_t) override { return deschide(true); }

  bool key(string_t& k) override {
    if (adancime != 1) return true;
    camp = -1;
    for (std::size_t i = 0; i < campuri.size(); ++i)
      if (k == campuri[i].nume) camp = static_cast<int>(i);
    if (camp >= 0 && valori[static_cast<std::size_t>(camp)])
      return esec(Fel::Duplicat, fmt::format("duplicate field `{}`", k));
    return true;
  }

  bool end_object() override {
    --adancime;
    if (adancime == 0) return sfarsit();
    if (adancime == 1) camp = -1;
    return true;
  }
  bool end_array() override {
    if (adancime == 1 && in_tablou && elemente < campuri.size())
      return esec(Fel::PreaPutine,
                  fmt::format("invalid length {}, expected struct {} with {} elements", elemente,
                              nume, campuri.size()),
                  elemente);
    --adancime;
    if (adancime == 0) return sfarsit();
    return true;
  }

  bool sfarsit() {
    gata = true;
    for (std::size_t i = 0; i < campuri.size(); ++i)
      if (campuri[i].obligatoriu && !valori[i])
        return esec(Fel::Lipsa, fmt::format("missing field `{}`", campuri[i].nume));
    return true;
  }

  bool parse_error(std::size_t pozitie, const std::string&,
                   const nlohmann::detail::exception& e) override {
    if (!eroare) {
      esec(gata ? Fel::DupaSfarsit : Fel::Sintaxa, e.what());
      eroare->pozitie = pozitie;
    }
    return false;
  }
};

}  // namespace

std::expected<std::vector<std::optional<Json>>, EroareInregistrare> citeste_inregistrare(
    std::string_view text, std::span<const Camp> campuri, std::string_view nume) {
  Cititor c(text, campuri, nume);
  IteratorNumarat inceput{text.data(), &c.citit}, sfarsit{text.data() + text.size(), &c.citit};
  bool bun = false;
  try {
    bun = Json::sax_parse(inceput, sfarsit, &c, nlohmann::detail::input_format_t::json, true);
  } catch (const std::exception& e) {
    if (!c.eroare) c.esec(Fel::Sintaxa, e.what());
  }
  if (!bun || c.eroare) {
    if (!c.eroare) c.esec(Fel::Sintaxa, "invalid JSON");
    return std::unexpected(std::move(*c.eroare));
  }
  return std::move(c.valori);
}

}  // namespace ziri::citire_json
