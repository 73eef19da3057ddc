#pragma once
// Reading one call's arguments, in table order, with the texts the page has
// always received for a missing or mistyped key.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "comenzi/corpuri.h"
#include "secret/secret.h"
#include "seif/seif.h"

namespace ziri::comenzi {

class Argumente {
 public:
  Argumente(std::string_view comanda, std::string& text, bool octeti);
  ~Argumente();  // wipes the parsed copy: it may hold a PIN or a password
  Argumente(const Argumente&) = delete;
  Argumente& operator=(const Argumente&) = delete;

  using Eroare = std::string;  // the whole "invalid args ..." text
  std::expected<std::string, Eroare> text(std::string_view cheie);
  // A text that is a secret (the password, the two-step code, the token PIN).
  std::expected<secret::Secret, Eroare> secret(std::string_view cheie);
  std::expected<std::optional<std::string>, Eroare> text_optional(std::string_view cheie);
  std::expected<std::uint64_t, Eroare> fara_semn(std::string_view cheie);
  std::expected<bool, Eroare> boolean(std::string_view cheie);
  std::expected<std::vector<std::string>, Eroare> lista_text(std::string_view cheie);
  std::expected<std::vector<teanc::BucataDeTrimis>, Eroare> lista_bucati(std::string_view cheie);

 private:
  // The value of `cheie`, or the error for a missing key or a bytes payload.
  std::expected<const Json*, Eroare> valoare(std::string_view cheie, bool optionala);
  Eroare invalid(std::string_view cheie, std::string_view detaliu) const;
  template <class T, class F>
  std::expected<std::vector<T>, Eroare> lista(std::string_view cheie, F citeste_element);

  std::string comanda_;
  Json obiect_;
  bool octeti_;
  bool prea_adanc_ = false;
};

}  // namespace ziri::comenzi
