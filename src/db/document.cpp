// The document record's JSON forms. The reader refuses duplicate keys and
// reports the line and column where it stopped.
#include <fmt/format.h>

#include <array>

#include "citire_json/citire_json.h"
#include "db/db.h"

namespace ziri::db {

namespace {

using OJson = nlohmann::ordered_json;

namespace cj = citire_json;

constexpr std::array<cj::Camp, 14> kCampuri = {{
    {"id", cj::FelCamp::Text},
    {"tip", cj::FelCamp::Text},
    {"tip_eticheta", cj::FelCamp::Text, false},
    {"titlu", cj::FelCamp::Text},
    {"copil", cj::FelCamp::Text},
    {"scoala", cj::FelCamp::Text},
    {"numar", cj::FelCamp::TextSauNull, false},
    {"data", cj::FelCamp::TextSauNull, false},
    {"fisier", cj::FelCamp::Text},
    {"mime", cj::FelCamp::Text},
    {"marime", cj::FelCamp::Intreg},
    {"stare", cj::FelCamp::Text},
    {"mesaj_eroare", cj::FelCamp::TextSauNull, false},
    {"actualizat", cj::FelCamp::Intreg},
}};

// The text of a refusal: the reader's wording and where it stopped, as
// " at line L column C"; a syntax fault keeps the library's own position.
std::string text_eroare(std::string_view text, const cj::EroareInregistrare& e) {
  using Fel = cj::EroareInregistrare::Fel;
  if (e.fel == Fel::Sintaxa) {
    // Drop the library's "[json.exception.parse_error.101] " prefix; the
    // rest names the problem with its line and column.
    std::string mesaj = e.mesaj;
    if (auto p = mesaj.find("] "); mesaj.starts_with("[json.exception") && p != std::string::npos)
      mesaj.erase(0, p + 2);
    return mesaj;
  }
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
  auto valori = cj::citeste_inregistrare(text, kCampuri, "Document");
  if (!valori) return std::unexpected(text_eroare(text, valori.error()));
  const auto& v = *valori;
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
