// The document record's JSON forms. The reader refuses duplicate keys and
// reports the line and column where it stopped.
#include <fmt/format.h>

#include <iterator>

#include "citire_json/citire_json.h"
#include "db/db.h"
#include "text/text.h"

namespace ziri::db {

namespace {

using OJson = nlohmann::ordered_json;

namespace cj = citire_json;

constexpr cj::CampDe<Document> kCampuri[] = {
    {"id", &Document::id},
    {"tip", &Document::tip},
    {"tip_eticheta", &Document::tip_eticheta, false},
    {"titlu", &Document::titlu},
    {"copil", &Document::copil},
    {"scoala", &Document::scoala},
    {"numar", &Document::numar, false},
    {"data", &Document::data, false},
    {"fisier", &Document::fisier},
    {"mime", &Document::mime},
    {"marime", &Document::marime},
    {"stare", &Document::stare},
    {"mesaj_eroare", &Document::mesaj_eroare, false},
    {"actualizat", &Document::actualizat},
};

// The text of a refusal: the reader's wording and where it stopped, as
// " at line L column C"; a syntax fault keeps the library's own position.
std::string text_eroare(std::string_view text, const cj::EroareInregistrare& e) {
  using Fel = cj::EroareInregistrare::Fel;
  // The library's own text names the problem with its line and column.
  if (e.fel == Fel::Sintaxa) return e.descriere;
  std::size_t linie = 1, coloana = 0;
  for (std::size_t i = 0; i < e.citit && i < text.size(); ++i) {
    if (text[i] == '\n') {
      ++linie;
      coloana = 0;
    } else {
      ++coloana;
    }
  }
  bool dupa = e.fel == Fel::DupaSfarsit || e.fel == Fel::PreaMulte;
  return fmt::format("{} at line {} column {}", dupa ? "trailing characters" : e.mesaj, linie,
                     coloana);
}

// A string as the library's writer writes it (no ASCII escaping), runs of
// plain characters at a time; false when it is not valid UTF-8, whose
// repair is left to the library.
bool adauga_text(std::string& iesire, std::string_view s) {
  iesire.push_back('"');
  std::size_t i = 0;
  while (i < s.size()) {
    std::size_t j = i;
    while (j < s.size()) {
      const auto c = static_cast<unsigned char>(s[j]);
      if (c < 0x20 || c == '"' || c == '\\' || c >= 0x80) break;
      ++j;
    }
    iesire.append(s.substr(i, j - i));
    if (j == s.size()) break;
    const auto c = static_cast<unsigned char>(s[j]);
    i = j + 1;
    if (c >= 0x80) {
      auto caracter = text::caracter_la(s, j);
      if (!caracter) return false;
      iesire.append(s.substr(j, caracter->lungime));
      i = j + caracter->lungime;
      continue;
    }
    switch (c) {
      case '"':
        iesire += "\\\"";
        break;
      case '\\':
        iesire += "\\\\";
        break;
      case '\b':
        iesire += "\\b";
        break;
      case '\f':
        iesire += "\\f";
        break;
      case '\n':
        iesire += "\\n";
        break;
      case '\r':
        iesire += "\\r";
        break;
      case '\t':
        iesire += "\\t";
        break;
      default:
        fmt::format_to(std::back_inserter(iesire), "\\u{:04x}", c);
    }
  }
  iesire.push_back('"');
  return true;
}

bool adauga_text_sau_null(std::string& iesire, const std::optional<std::string>& s) {
  if (!s) {
    iesire += "null";
    return true;
  }
  return adauga_text(iesire, *s);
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

void Document::scrie_json(std::string& iesire) const {
  const std::size_t inceput = iesire.size();
  bool bun = true;
  auto text = [&](std::string_view cheie, std::string_view valoare) {
    iesire += cheie;
    bun = bun && adauga_text(iesire, valoare);
  };
  auto optional = [&](std::string_view cheie, const std::optional<std::string>& valoare) {
    iesire += cheie;
    bun = bun && adauga_text_sau_null(iesire, valoare);
  };
  text("{\"id\":", id);
  text(",\"tip\":", tip);
  text(",\"tip_eticheta\":", tip_eticheta);
  text(",\"titlu\":", titlu);
  text(",\"copil\":", copil);
  text(",\"scoala\":", scoala);
  optional(",\"numar\":", numar);
  optional(",\"data\":", data);
  text(",\"fisier\":", fisier);
  text(",\"mime\":", mime);
  fmt::format_to(std::back_inserter(iesire), ",\"marime\":{}", marime);
  text(",\"stare\":", stare);
  optional(",\"mesaj_eroare\":", mesaj_eroare);
  fmt::format_to(std::back_inserter(iesire), ",\"actualizat\":{}}}", actualizat);
  if (bun) return;
  // Broken UTF-8 is repaired as the library repairs it.
  iesire.resize(inceput);
  iesire += json().dump(-1, ' ', false, OJson::error_handler_t::replace);
}

std::string Document::serialize() const {
  std::string text;
  scrie_json(text);
  return text;
}

std::expected<Document, std::string> Document::deserialize(std::string_view text) {
  auto d = cj::citeste_inregistrare(text, kCampuri, "Document");
  if (!d) return std::unexpected(text_eroare(text, d.error()));
  return std::move(*d);
}

}  // namespace ziri::db
