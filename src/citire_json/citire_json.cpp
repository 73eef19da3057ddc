/*
 * Reads JSON through the nlohmann library's event (SAX) interface. parseaza sends events into
 * DomLimitat, which builds the value while capping depth and wiping string buffers.
 * parseaza_fara_urme reads a framed copy of the text, and FaraCadru strips the frame before
 * DomLimitat sees anything. citeste_valori drives Cititor over an IteratorNumarat that reports the
 * bytes consumed, gathering one value per field and the first fault. citeste_simplu scans the
 * plain record form itself and returns false on anything else, so callers fall back to the
 * library.
 */
#include "citire_json/citire_json.h"

#include <iterator>
#include <new>

#include "secret/secret.h"
#include "text/text.h"

namespace ziri::citire_json {

namespace {

// The library's value builder behind a depth check made on every opening, so
// a deep text stops before any deep value exists. The lexer's buffer is wiped
// after each string, since a text may carry a PIN or a password.
template <class J>
struct DomLimitat final : nlohmann::json_sax<J> {
  using Baza = nlohmann::json_sax<J>;
  // The library's builder, writing into the root given; every event below is passed to it,
  // openings only after the depth check.
  nlohmann::detail::json_sax_dom_parser<J> dom;
  int adancime = 0;
  int limita;
  // Set when the depth limit is what stopped the parse, so the readers report PreaAdanc rather
  // than Sintaxa.
  bool prea_adanc = false;

  DomLimitat(J& radacina, int l) : dom(radacina, false), limita(l) {}

  // One level per opening: with limita 2, in [[[1]]] the third "[" makes adancime 3 and stops the
  // parse. The count is not undone, since a false return ends the parse anyway.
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
    // The wipe comes after the builder has taken the value. It clears the whole capacity, not just
    // the size, so bytes a longer earlier string left past the current end go too.
    bool bun = dom.string(v);
    secret::sterge(std::span(v.data(), v.capacity()));
    return bun;
  }
  bool binary(typename Baza::binary_t& v) override { return dom.binary(v); }
  bool start_object(std::size_t n) override { return deschide() && dom.start_object(n); }
  bool key(typename Baza::string_t& k) override { return dom.key(k); }
  bool end_object() override {
    // Undoes deschide's count as the container closes, keeping adancime equal to the current
    // nesting.
    --adancime;
    return dom.end_object();
  }
  bool start_array(std::size_t n) override { return deschide() && dom.start_array(n); }
  bool end_array() override {
    --adancime;
    return dom.end_array();
  }
  // Returning false ends the parse; the reader then reports Sintaxa unless prea_adanc was set.
  bool parse_error(std::size_t, const std::string&, const typename J::exception&) override {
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
    // For a text "1,2", the 2 is element 3 and is refused as a non-string. A string there is taken
    // as the closing blank, and the real blank then arrives as element 4 and fails.
    return elemente == 1 || elemente == 3;  // a blank string; a fourth element is refused
  }
  bool binary(typename Baza::binary_t& v) override {
    return e_valoarea() ? interior.binary(v) : false;
  }
  // Keys occur only inside the value, since the frame is an array, so each goes to interior and
  // its buffer is then wiped like a string's.
  bool key(typename Baza::string_t& k) override {
    bool bun = interior.key(k);
    secret::sterge(std::span(k.data(), k.capacity()));
    return bun;
  }
  bool start_object(std::size_t n) override {
    // An object cannot be the frame, and at frame level only the second element may start one.
    if (adancime == 0 || !e_valoarea()) return false;
    ++adancime;
    return interior.start_object(n);
  }
  bool start_array(std::size_t n) override {
    // The first opening is the frame itself and is never passed on, so interior's depth limit
    // counts only the text's own nesting.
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
    // Closing the frame succeeds only after exactly three elements: blank, value, blank.
    if (--adancime == 0) return elemente == 3;
    return interior.end_array();
  }
  bool parse_error(std::size_t p, const std::string& t, const typename J::exception& e) override {
    return interior.parse_error(p, t, e);
  }
};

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
  // Points at Cititor::citit; each step forward stores the new position there, so esec can record
  // the bytes consumed when a fault happens.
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

// The library's text of an error without the error's name, which it writes
// first as "[json.exception.<kind>.<id>] ", the kind given by the id's
// hundreds.
std::string descriere(const Json::exception& e) {
  static constexpr std::string_view kFeluri[] = {"parse_error", "invalid_iterator", "type_error",
                                                 "out_of_range", "other_error"};
  std::string_view text = e.what();
  // The kind's name comes from the id's hundreds: id 101 gives "parse_error", id 302 "type_error";
  // an id outside 100–599 keeps the whole text.
  if (int sute = e.id / 100; sute >= 1 && sute <= 5) {
    auto nume = fmt::format("[json.exception.{}.{}] ", kFeluri[sute - 1], e.id);
    if (text.starts_with(nume)) text.remove_prefix(nume.size());
  }
  return std::string(text);
}

// Builds the record from parse events; the first fault stops the parse.
struct Cititor final : nlohmann::json_sax<Json> {
  std::span<const Camp> campuri;
  std::string_view nume;
  const char* inceput;
  const char* citit;

  // One slot per entry of campuri, empty until its value is read; a filled slot is also how key
  // spots a duplicate.
  std::vector<std::optional<Json>> valori;
  std::optional<EroareInregistrare> eroare;
  int adancime = 0;
  bool in_tablou = false;  // the top level is the array form
  int camp = -1;           // field of the next depth-1 value; -1 skips it
  std::size_t elemente = 0;
  bool gata = false;  // the top-level value has ended

  Cititor(std::string_view text, std::span<const Camp> c, std::string_view n)
      : campuri(c), nume(n), inceput(text.data()), citit(text.data()), valori(c.size()) {}

  // The wording goes to both mesaj and descriere; parse_error later replaces descriere and pozitie
  // with the library's. It returns false, so a handler can end the parse by returning its result.
  bool esec(Fel fel, std::string mesaj, std::size_t elemente_vazute = 0) {
    std::string d = mesaj;
    eroare = EroareInregistrare{
        fel, std::move(mesaj), elemente_vazute, static_cast<std::size_t>(citit - inceput),
        0,   std::move(d)};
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
    auto n = nepotrivire(c, v);
    if (!n) return true;
    // An integer out of range is ValoareInvalida; any other mismatch is TipInvalid.
    return esec(n->in_afara_domeniului ? Fel::ValoareInvalida : Fel::TipInvalid,
                std::move(n->text));
  }

  bool valoare(Json v) {
    // A scalar at depth 0 means the whole text is not a record, e.g. "invalid type: integer `5`,
    // expected struct Cont".
    if (adancime == 0) return esec(Fel::TipInvalid, tip_invalid(v, fmt::format("struct {}", nume)));
    if (!urmatorul_element()) return false;
    // Values inside nested containers, and the values of unknown keys (camp -1), are skipped once
    // counted.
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
      // No field kind is read from a nested container here, so one at depth 1 for a known field
      // fails with a type error; under an unknown key it is skipped. In the array form every
      // element has a field, so any nested container fails.
      if (adancime == 1 && camp >= 0)
        return esec(Fel::TipInvalid,
                    tip_invalid(tablou ? Json::array() : Json::object(),
                                intern::asteptat(campuri[static_cast<std::size_t>(camp)])));
    }
    // With kAdancimeMaxima 64, the 65th nested opening fails.
    if (++adancime > kAdancimeMaxima) return esec(Fel::PreaAdanc, "recursion limit exceeded");
    return true;
  }
  bool start_object(std::size_t) override { return deschide(false); }
  bool start_array(std::size_t) override { return deschide(true); }

  bool key(string_t& k) override {
    // Only the record's own keys name fields; deeper keys are ignored.
    if (adancime != 1) return true;
    camp = -1;
    for (std::size_t i = 0; i < campuri.size(); ++i)
      if (k == campuri[i].nume) camp = static_cast<int>(i);
    // A known key seen twice fails on its second appearance; unknown keys may repeat freely.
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
    // Checked at the record's own closing bracket, before the count drops: with 3 fields, [a,b]
    // gives "invalid length 2, expected struct X with 3 elements", X being nume.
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
    // Marked first, so a library fault on anything after the value is reported as DupaSfarsit
    // rather than Sintaxa.
    gata = true;
    // The search runs in table order, so the absent required field named is the first in campuri.
    for (std::size_t i = 0; i < campuri.size(); ++i)
      if (campuri[i].obligatoriu && !valori[i])
        return esec(Fel::Lipsa, fmt::format("missing field `{}`", campuri[i].nume));
    return true;
  }

  bool parse_error(std::size_t pozitie, const std::string&, const Json::exception& e) override {
    // The first recorded fault wins.
    if (!eroare) {
      esec(gata ? Fel::DupaSfarsit : Fel::Sintaxa, e.what());
      eroare->pozitie = pozitie;
      eroare->descriere = descriere(e);
    }
    return false;
  }
};

}  // namespace

// The smallest unsigned name that covers maxim: 255 gives "u8", 65535 "u16", 65536 "u32".
std::string_view intern::nume_fara_semn(std::uint64_t maxim) {
  if (maxim <= 0xFF) return "u8";
  if (maxim <= 0xFFFF) return "u16";
  if (maxim <= 0xFFFFFFFF) return "u32";
  return "u64";
}

std::string_view intern::asteptat(const Camp& c) {
  switch (c.fel) {
    case FelCamp::Text:
    case FelCamp::TextSauNull:
      return "a string";
    case FelCamp::Intreg:
      return "i64";
    case FelCamp::FaraSemn:
      return nume_fara_semn(c.maxim);
    case FelCamp::ListaFaraSemn:
      return "a sequence";
  }
  return "a value";
}

template <class J>
std::expected<J, EroareParsare> parseaza(std::string_view text, int limita) {
  J radacina;
  DomLimitat<J> cititor(radacina, limita);
  bool bun = false;
  try {
    // The final true (strict) makes anything after the value a fault; an exception from the
    // library counts as a syntax fault too.
    bun = J::sax_parse(text, &cititor, J::input_format_t::json, true);
  } catch (const std::exception&) {
    bun = false;
  }
  if (bun && !radacina.is_discarded()) return radacina;
  // Whatever was built before the fault is wiped before the error goes back.
  secret::sterge(radacina);
  return std::unexpected(cititor.prea_adanc ? EroareParsare::PreaAdanc : EroareParsare::Sintaxa);
}

template <class J>
std::expected<J, EroareParsare> parseaza_fara_urme(std::string_view text, int limita) {
  // Inside the frame, the mark would no longer sit at the start of the input, where the library
  // skips it.
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  std::string incadrat;
  // Exactly the frame's size, 2 + n + 2 + n + 2 + n + 2 = 3n + 8 bytes (38 for a 10-byte text), so
  // the appends below never move the framed copy.
  incadrat.reserve(3 * text.size() + 8);
  incadrat += "[\"";
  incadrat.append(text.size(), ' ');
  incadrat += "\",";
  incadrat += text;
  incadrat += ",\"";
  incadrat.append(text.size(), ' ');
  incadrat += "\"]";
  J radacina;
  DomLimitat<J> cititor(radacina, limita);
  FaraCadru<J> cadru(cititor);
  bool bun = false;
  try {
    bun = J::sax_parse(incadrat, &cadru, J::input_format_t::json, true);
  } catch (const std::exception&) {
    bun = false;
  }
  secret::sterge(incadrat);
  if (bun && !radacina.is_discarded()) return radacina;
  secret::sterge(radacina);
  return std::unexpected(cititor.prea_adanc ? EroareParsare::PreaAdanc : EroareParsare::Sintaxa);
}

// The templates are defined only here, so these two value types are the ones other files can use.
template std::expected<nlohmann::json, EroareParsare> parseaza(std::string_view, int);
template std::expected<nlohmann::ordered_json, EroareParsare> parseaza(std::string_view, int);
template std::expected<nlohmann::json, EroareParsare> parseaza_fara_urme(std::string_view, int);
template std::expected<nlohmann::ordered_json, EroareParsare> parseaza_fara_urme(std::string_view,
                                                                                 int);

std::string scrie_fara_urme(nlohmann::json& valoare) {
  using J = nlohmann::json;
  std::size_t loc = 2;
  for (const auto& [cheie, v] : valoare.items())
    loc += 6 * (cheie.size() + (v.is_string() ? v.get_ref<const std::string&>().size() : 8)) + 8;
  std::string text;
  text.reserve(loc);
  using Scriitor = nlohmann::detail::serializer<J>;
  // The serializer is built in this local array, so that once it is destroyed every byte it held,
  // its escape buffer included, can be wiped in place.
  alignas(Scriitor) unsigned char loc_scriitor[sizeof(Scriitor)];
  auto* scriitor = new (loc_scriitor)
      Scriitor(nlohmann::detail::output_adapter<char>(text), ' ', J::error_handler_t::replace);
  // Compact (no pretty print, indent 0) and not ASCII-only, so non-ASCII text stays UTF-8; invalid
  // UTF-8 is replaced as the error handler above says.
  scriitor->dump(valoare, false, false, 0);
  // Placement new brings no automatic destructor call, so it runs here, before the storage is
  // wiped.
  scriitor->~Scriitor();
  secret::sterge(std::span(loc_scriitor));
  secret::sterge(valoare);
  return text;
}

namespace {

bool spatiu(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

void sari_spatii(std::string_view t, std::size_t& p) {
  while (p < t.size() && spatiu(t[p])) ++p;
}

int cifra_hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

void adauga_utf8(std::string& s, char32_t u) {
  if (u < 0x80) {
    s.push_back(static_cast<char>(u));
  } else if (u < 0x800) {
    s.push_back(static_cast<char>(0xC0 | (u >> 6)));
    s.push_back(static_cast<char>(0x80 | (u & 0x3F)));
  } else {
    s.push_back(static_cast<char>(0xE0 | (u >> 12)));
    s.push_back(static_cast<char>(0x80 | ((u >> 6) & 0x3F)));
    s.push_back(static_cast<char>(0x80 | (u & 0x3F)));
  }
}

// A string from its opening quote at t[p], runs of plain bytes at a time.
// Raw control characters and broken UTF-8 are refused, as the library
// refuses them; a surrogate escape is left to it.
bool sir(std::string_view t, std::size_t& p, std::string& iesire) {
  ++p;
  while (true) {
    std::size_t j = p;
    // Runs of bytes that need no care are appended at once; the run stops at a quote, backslash,
    // control byte or non-ASCII byte.
    while (j < t.size()) {
      const auto c = static_cast<unsigned char>(t[j]);
      if (c == '"' || c == '\\' || c < 0x20 || c >= 0x80) break;
      ++j;
    }
    iesire.append(t.substr(p, j - p));
    p = j;
    if (p >= t.size()) return false;
    const auto c = static_cast<unsigned char>(t[p]);
    if (c == '"') {
      ++p;
      return true;
    }
    if (c < 0x20) return false;
    if (c >= 0x80) {
      // A non-ASCII byte must start a character that text::caracter_la accepts; its lungime bytes
      // are copied unchanged.
      auto caracter = text::caracter_la(t, p);
      if (!caracter) return false;
      iesire.append(t.substr(p, caracter->lungime));
      p += caracter->lungime;
      continue;
    }
    if (p + 1 >= t.size()) return false;
    const char e = t[p + 1];
    p += 2;
    switch (e) {
      case '"':
      case '\\':
      case '/':
        iesire.push_back(e);
        break;
      case 'b':
        iesire.push_back('\b');
        break;
      case 'f':
        iesire.push_back('\f');
        break;
      case 'n':
        iesire.push_back('\n');
        break;
      case 'r':
        iesire.push_back('\r');
        break;
      case 't':
        iesire.push_back('\t');
        break;
      case 'u': {
        if (p + 4 > t.size()) return false;
        char32_t u = 0;
        for (std::size_t k = 0; k < 4; ++k) {
          int h = cifra_hex(t[p + k]);
          if (h < 0) return false;
          u = (u << 4) | static_cast<char32_t>(h);
        }
        // Surrogates are refused, paired or not, so the library reads them.
        if (u >= 0xD800 && u <= 0xDFFF) return false;
        adauga_utf8(iesire, u);
        p += 4;
        break;
      }
      default:
        return false;
    }
  }
}

bool cifra(std::string_view t, std::size_t p) { return p < t.size() && t[p] >= '0' && t[p] <= '9'; }

// An integer in JSON's grammar that the library keeps as an integer: no
// fraction or exponent, and within 64 bits.
bool intreg(std::string_view t, std::size_t& p, intern::Simplu& v) {
  // Called only at a '-' or a digit; a "-" with no digit after it fails.
  const bool minus = t[p] == '-';
  if (minus) ++p;
  const std::size_t inceput = p;
  if (!cifra(t, p)) return false;
  // JSON allows a lone leading 0: "0" ends there, and "012" then fails below on the digit after
  // it.
  if (t[p] == '0')
    ++p;
  else
    while (cifra(t, p)) ++p;
  // A fraction or exponent makes a floating value, which the library would not keep as an integer,
  // so the scan gives up.
  if (p < t.size() && (t[p] == '.' || t[p] == 'e' || t[p] == 'E' || cifra(t, p))) return false;
  std::uint64_t n = 0;
  for (std::size_t k = inceput; k < p; ++k) {
    const auto d = static_cast<std::uint64_t>(t[k] - '0');
    // n·10 + d stays within 64 bits exactly when n ≤ (max − d) / 10: 18446744073709551615 is read,
    // 18446744073709551616 fails.
    if (n > (std::numeric_limits<std::uint64_t>::max() - d) / 10) return false;
    n = n * 10 + d;
  }
  if (!minus) {
    v.fel = intern::Simplu::Fel::Pozitiv;
    v.pozitiv = n;
    return true;
  }
  constexpr auto kMaxNegativ =
      static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) + 1;
  // A negative's magnitude may reach 2^63; that one value is set directly, since negating it as
  // int64 is out of range.
  if (n > kMaxNegativ) return false;
  v.fel = intern::Simplu::Fel::Negativ;
  v.negativ =
      n == kMaxNegativ ? std::numeric_limits<std::int64_t>::min() : -static_cast<std::int64_t>(n);
  return true;
}

// Whether the value may go into the field, as nepotrivire would find it.
bool se_potriveste(const Camp& c, const intern::Simplu& v) {
  using F = intern::Simplu::Fel;
  switch (c.fel) {
    case FelCamp::Text:
      return v.fel == F::Text;
    case FelCamp::TextSauNull:
      return v.fel == F::Text || v.fel == F::Null;
    case FelCamp::Intreg:
      // Any negative fits, and a positive fits up to INT64_MAX, as nepotrivire decides.
      return v.fel == F::Negativ ||
             (v.fel == F::Pozitiv &&
              v.pozitiv <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()));
    case FelCamp::FaraSemn:
      return v.fel == F::Pozitiv && v.pozitiv <= c.maxim;
    case FelCamp::ListaFaraSemn:
      // The scan reads no arrays, so a list field never matches.
      return false;
  }
  return false;
}

}  // namespace

bool urmeaza(std::string_view text, std::size_t& poz, char c) {
  sari_spatii(text, poz);
  if (poz >= text.size() || text[poz] != c) return false;
  ++poz;
  return true;
}

bool urmeaza_cheia(std::string_view text, std::size_t& poz, std::string_view cheie) {
  if (!urmeaza(text, poz, '"')) return false;
  // The key's bytes must be followed at once by its closing quote: for cheie "id", "idx" does not
  // match, and neither does an escaped spelling.
  if (!text.substr(poz).starts_with(std::string(cheie) + '"')) return false;
  poz += cheie.size() + 1;
  return urmeaza(text, poz, ':');
}

bool doar_spatii(std::string_view text, std::size_t poz) {
  sari_spatii(text, poz);
  return poz == text.size();
}

bool intern::citeste_simplu(std::string_view t, std::size_t& p, std::span<const Camp> campuri,
                            std::span<std::optional<Simplu>> valori) {
  if (!urmeaza(t, p, '{')) return false;
  if (!urmeaza(t, p, '}')) {
    do {
      if (!urmeaza(t, p, '"')) return false;
      // A key: plain bytes up to its closing quote; an escaped key is left
      // to the library.
      const std::size_t inceput = p;
      while (p < t.size() && t[p] != '"' && t[p] != '\\') ++p;
      if (p >= t.size() || t[p] != '"') return false;
      const std::string_view cheie = t.substr(inceput, p - inceput);
      ++p;
      std::size_t i = 0;
      while (i < campuri.size() && campuri[i].nume != cheie) ++i;
      // An unknown or repeated key ends the scan, leaving skipping or the duplicate error to the
      // library.
      if (i == campuri.size() || valori[i]) return false;
      if (!urmeaza(t, p, ':')) return false;
      sari_spatii(t, p);
      if (p >= t.size()) return false;
      Simplu v;
      if (t[p] == '"') {
        v.fel = Simplu::Fel::Text;
        if (!sir(t, p, v.text)) return false;
      } else if (t.substr(p).starts_with("null")) {
        p += 4;
      } else if (t[p] == '-' || cifra(t, p)) {
        if (!intreg(t, p, v)) return false;
      } else {
        return false;
      }
      // A wrong kind or out-of-range value fails here, so the library words the error.
      if (!se_potriveste(campuri[i], v)) return false;
      valori[i] = std::move(v);
    } while (urmeaza(t, p, ','));
    if (!urmeaza(t, p, '}')) return false;
  }
  // An absent required field sends the text to the library, which reports it as Lipsa.
  for (std::size_t i = 0; i < campuri.size(); ++i)
    if (campuri[i].obligatoriu && !valori[i]) return false;
  return true;
}

std::expected<std::vector<std::optional<Json>>, EroareInregistrare> intern::citeste_valori(
    std::string_view text, std::span<const Camp> campuri, std::string_view nume) {
  Cititor c(text, campuri, nume);
  // Both ends share c.citit, so whichever one the library advances updates the count.
  IteratorNumarat inceput{text.data(), &c.citit}, sfarsit{text.data() + text.size(), &c.citit};
  bool bun = false;
  try {
    bun = Json::sax_parse(inceput, sfarsit, &c, Json::input_format_t::json, true);
  } catch (const Json::exception& e) {
    // A library exception that bypasses parse_error is recorded as Sintaxa, unless a handler
    // already failed.
    if (!c.eroare) {
      c.esec(Fel::Sintaxa, e.what());
      c.eroare->descriere = descriere(e);
    }
  } catch (const std::exception& e) {
    if (!c.eroare) c.esec(Fel::Sintaxa, e.what());
  }
  if (!bun || c.eroare) {
    // A false return with nothing recorded still gives an error.
    if (!c.eroare) c.esec(Fel::Sintaxa, "invalid JSON");
    return std::unexpected(std::move(*c.eroare));
  }
  return std::move(c.valori);
}

}  // namespace ziri::citire_json
