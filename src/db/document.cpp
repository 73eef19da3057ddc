// The document record's JSON forms. The reader refuses duplicate keys and
// reports the line and column where it stopped.
#include <fmt/format.h>

#include "citire_json/citire_json.h"
#include "db/db.h"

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
  auto d = cj::citeste_inregistrare(text, kCampuri, "Document");
  if (!d) return std::unexpected(text_eroare(text, d.error()));
  return std::move(*d);
}

}  // namespace ziri::db
