#pragma once
// The program's only client of the institution's server API, and the records
// the server's replies are read into. Stateless: a ClientApi lives for one
// command call.

#include <expected>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <variant>

namespace ziri::api {

using Json = nlohmann::ordered_json;

// The logged-in account, kept by the core as the JSON text of the setting `cont`.
struct Cont {
  std::string id;
  std::string nume;
  std::string email;
  std::string rol;
  std::string institutie;

  bool operator==(const Cont&) const = default;

  // {"id":..,"nume":..,"email":..,"rol":..,"institutie":..} in that order.
  Json serialize() const;
  // Reads the stored text back. Refuses a duplicate or missing field, a value
  // that is not a string, trailing text; accepts the five-string array form and
  // skips unknown keys. The error is the reader's description, never shown.
  static std::expected<Cont, std::string> deserialize(std::string_view text);
};

struct Necesita2FA {
  std::string metoda;
  std::string mesaj;
};

struct Autentificat {
  std::string token;
  Cont cont;
};

// The result of one log-in step; written only, never read back.
struct RezultatAutentificare {
  std::variant<Necesita2FA, Autentificat> valoare;

  // {"fel":"Necesita2FA","metoda":..,"mesaj":..} or {"fel":"Autentificat","token":..,"cont":{..}}
  Json serialize() const;
};

}  // namespace ziri::api
