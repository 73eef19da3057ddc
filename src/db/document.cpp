// The document record's JSON forms. The reader is a SAX handler so that it
// can refuse duplicate keys and report the line and column where it stopped.
#include <fmt/format.h>

#include <array>
#include <iterator>

#include "citire_json/citire_json.h"
#include "db/db.h"

namespace ziri::db {

namespace {

using OJson = nlohmann::ordered_json;

enum class Tip { Text, TextOptional, Intreg };

struct Camp {
  const char* nume;
  Tip tip;
  bool obligatoriu;
};

constexpr std::array<Camp, 14> kCampuri = {{
    {"id", Tip::Text, true},
    {"tip", Tip::Text, true},
    {"tip_eticheta", Tip::Text, false},
    {"titlu", Tip::Text, true},
    {"copil", Tip::Text, true},
    {"scoala", Tip::Text, true},
    {"numar", Tip::TextOptional, false},
    {"data", Tip::TextOptional, false},
    {"fisier", Tip::Text, true},
    {"mime", Tip::Text, true},
    {"marime", Tip::Intreg, true},
    {"stare", Tip::Text, true},
    {"mesaj_eroare", Tip::TextOptional, false},
    {"actualizat", Tip::Intreg, true},
}};

constexpr int kAdancimeMaxima = 128;

// An input iterator that remembers how far the parser has read, for the
// line and column of our own errors.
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

struct Cititor : nlohmann::json_sax<OJson> {
  std::string_view text;
  const char* citit = nullptr;

  std::array<std::optional<OJson>, 14> valori;
  std::optional<std::string> eroare;
  int adancime = 0;
  bool in_tablou = false;
  int camp = -1;  // field of the next depth-1 value; -1 skips it
  int elemente = 0;
  bool gata = false;  // the top-level value has ended

  std::string pozitie() const {
    std::size_t n = static_cast<std::size_t>(citit - text.data());
    std::size_t linie = 1, coloana = 0;
    for (std::size_t i = 0; i < n; ++i) {
      if (text[i] == '\n') {
        ++linie;
        coloana = 0;
      } else {
        ++coloana;
      }
    }
    return fmt::format(" at line {} column {}", linie, coloana);
  }
  bool esec(std::string mesaj) {
    eroare = mesaj + pozitie();
    return false;
  }

  // A depth-1 value in the array form goes to the next field.
  bool urmatorul_element() {
    if (adancime != 1 || !in_tablou) return true;
    if (elemente >= 14) return esec("trailing characters");
    camp = elemente++;
    return true;
  }

  static std::string asteptat(Tip t) {
    switch (t) {
      case Tip::Text:
      case Tip::TextOptional: return "a string";
      default: return "i64";
    }
  }

  bool valoare(OJson v) {
    if (adancime == 0) return esec(citire_json::tip_invalid(v, "struct Document"));
    if (!urmatorul_element()) return false;
    if (adancime > 1 || camp < 0) return true;
    const Camp& c = kCampuri[static_cast<std::size_t>(camp)];
    bool bun = (c.tip == Tip::Intreg && v.is_number_integer()) ||
               (c.tip != Tip::Intreg && v.is_string()) ||
               (c.tip == Tip::TextOptional && v.is_null());
    if (c.tip == Tip::Intreg && v.is_number_unsigned() &&
        v.get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX))
      return esec(fmt::format("invalid value: integer `{}`, expected i64", v.get<std::uint64_t>()));
    if (!bun) return esec(citire_json::tip_invalid(v, asteptat(c.tip)));
    valori[static_cast<std::size_t>(camp)] = std::move(v);
    return true;
  }

  bool null() override { return valoare(nullptr); }
  bool boolean(bool b) override { return valoare(b); }
  bool number_integer(number_integer_t n) override { return valoare(n); }
  bool number_unsigned(number_unsigned_t n) override { return valoare(n); }
  bool number_float(number_float_t x, const string_t&) override { return valoare(x); }
  bool string(string_t& s) override { return valoare(s); }
  bool binary(binary_t&) override { return esec("unexpected binary value"); }

  bool deschide(bool tablou) {
    if (adancime == 0) {
      in_tablou = tablou;
    } else {
      if (!urmatorul_element()) return false;
      if (adancime == 1 && camp >= 0) {
        const Camp& c = kCampuri[static_cast<std::size_t>(camp)];
        return esec(citire_json::tip_invalid(tablou ? OJson::array() : OJson::object(),
                                             asteptat(c.tip)));
      }
    }
    if (++adancime > kAdancimeMaxima) return esec("recursion limit exceeded");
    return true;
  }
  bool start_object(std::size_t) override { return deschide(false); }
  bool start_array(std::size_t) override { return deschide(true); }

  bool key(string_t& k) override {
    if (adancime != 1) return true;
    camp = -1;
    for (std::size_t i = 0; i < kCampuri.size(); ++i)
      if (k == kCampuri[i].nume) camp = static_cast<int>(i);
    if (camp >= 0 && valori[static_cast<std::size_t>(camp)])
      return esec(fmt::format("duplicate field `{}`", k));
    return true;
  }

  bool end_object() override {
    --adancime;
    if (adancime == 0) return sfarsit();
    if (adancime == 1) camp = -1;
    return true;
  }
  bool end_array() override {
    if (adancime == 1 && in_tablou && elemente < 14)
      return esec(fmt::format("invalid length {}, expected struct Document with 14 elements",
                              elemente));
    --adancime;
    if (adancime == 0) return sfarsit();
    return true;
  }

  bool sfarsit() {
    gata = true;
    for (std::size_t i = 0; i < kCampuri.size(); ++i)
      if (kCampuri[i].obligatoriu && !valori[i])
        return esec(fmt::format("missing field `{}`", kCampuri[i].nume));
    return true;
  }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) override {
    // Drop the library's "[json.exception.parse_error.101] " prefix; the
    // rest names the problem with its line and column.
    std::string mesaj = e.what();
    if (auto p = mesaj.find("] "); mesaj.starts_with("[json.exception") && p != std::string::npos)
      mesaj.erase(0, p + 2);
    eroare = gata ? "trailing characters" + pozitie() : mesaj;
    return false;
  }
};

std::string text_de(const std::optional<OJson>& v) {
  return v && v->is_string() ? v->get<std::string>() : std::string();
}
std::optional<std::string> optional_de(const std::optional<OJson>& v) {
  if (!v || v->is_null()) return std::nullopt;
  return v->get<std::string>();
}

}  // namespace

OJson Document::json() const {
  OJson o = OJson::object();
  auto opt = [](const std::optional<std::string>& v) { return v ? OJson(*v) : OJson(nullptr); };
  o["id"] = id;
  o["tip"] = tip;
  o["tip_eticheta"] = tip_eticheta;
  o["titlu"] = titlu;
  o["copil"] = copil;
  o["scoala"] = scoala;
  o["numar"] = opt(numar);
  o["data"] = opt(data);
  o["fisier"] = fisier;
  o["mime"] = mime;
  o["marime"] = marime;
  o["stare"] = stare;
  o["mesaj_eroare"] = opt(mesaj_eroare);
  o["actualizat"] = actualizat;
  return o;
}

std::string Document::serialize() const {
  return json().dump(-1, ' ', false, OJson::error_handler_t::replace);
}

std::expected<Document, std::string> Document::deserialize(std::string_view text) {
  Cititor c;
  c.text = text;
  c.citit = text.data();
  IteratorNumarat inceput{text.data(), &c.citit}, sfarsit{text.data() + text.size(), &c.citit};
  bool bun = OJson::sax_parse(inceput, sfarsit, &c, nlohmann::detail::input_format_t::json, true);
  if (!bun) return std::unexpected(c.eroare.value_or("invalid JSON"));
  const auto& v = c.valori;
  Document d;
  d.id = text_de(v[0]);
  d.tip = text_de(v[1]);
  d.tip_eticheta = text_de(v[2]);
  d.titlu = text_de(v[3]);
  d.copil = text_de(v[4]);
  d.scoala = text_de(v[5]);
  d.numar = optional_de(v[6]);
  d.data = optional_de(v[7]);
  d.fisier = text_de(v[8]);
  d.mime = text_de(v[9]);
  d.marime = v[10]->get<std::int64_t>();
  d.stare = text_de(v[11]);
  d.mesaj_eroare = optional_de(v[12]);
  d.actualizat = v[13]->get<std::int64_t>();
  return d;
}

}  // namespace ziri::db
