/*
 * Writes a Cont or a log-in result as ordered JSON and reads a stored Cont back through the shared
 * record reader. One field table drives that reading and also fixes the order of the array form.
 */
#include "api/api.h"
#include "citire_json/citire_json.h"

namespace ziri::api {

namespace {

namespace cj = citire_json;

// Field order of the array form.
constexpr cj::CampDe<Cont> kCampuri[] = {
    {"id", &Cont::id},
    {"nume", &Cont::nume},
    {"email", &Cont::email},
    {"rol", &Cont::rol},
    {"institutie", &Cont::institutie},
};

}  // namespace

Json Cont::serialize() const {
  Json j = Json::object();
  j["id"] = id;
  j["nume"] = nume;
  j["email"] = email;
  j["rol"] = rol;
  j["institutie"] = institutie;
  return j;
}

std::expected<Cont, std::string> Cont::deserialize(std::string_view text) {
  using Fel = cj::EroareInregistrare::Fel;
  auto cont = cj::citeste_inregistrare(text, kCampuri, "Cont");
  if (!cont) {
    const auto& e = cont.error();
    // Only syntax errors and text after the end get the byte offset appended to the reader's
    // message. Any other refusal returns the message unchanged.
    if (e.fel == Fel::Sintaxa || e.fel == Fel::DupaSfarsit)
      return std::unexpected(fmt::format("{} (byte {})", e.mesaj, e.pozitie));
    return std::unexpected(e.mesaj);
  }
  return std::move(*cont);
}

Json RezultatAutentificare::serialize() const {
  Json j = Json::object();
  // A Necesita2FA writes its two fields. Any other value is taken as Autentificat, whose account
  // nests as its own object under "cont".
  if (auto* n = std::get_if<Necesita2FA>(&valoare)) {
    j["fel"] = "Necesita2FA";
    j["metoda"] = n->metoda;
    j["mesaj"] = n->mesaj;
  } else {
    const auto& a = std::get<Autentificat>(valoare);
    j["fel"] = "Autentificat";
    j["token"] = a.token;
    j["cont"] = a.cont.serialize();
  }
  return j;
}

}  // namespace ziri::api
