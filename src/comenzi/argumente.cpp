/*
 * Reads a command's named arguments from an IPC JSON text. The constructor parses the text once,
 * keeps it only if it is an object, and wipes the caller's string. Each accessor then goes through
 * valoare, which rejects the call when the payload was bytes or nested too deep, and finds the
 * key; the accessor then converts the value and wraps any failure with the key and command name.
 * The parsed object is wiped on destruction, and secret moves a string out of it so that only the
 * returned Secret holds it.
 */
#include "comenzi/argumente.h"

#include <fmt/format.h>

#include "citire_json/citire_json.h"
#include "secret/secret.h"
#include "seif/seif.h"

namespace ziri::comenzi {

namespace cj = citire_json;

// With octeti set the text is never parsed: obiect_ stays default, and every accessor fails with
// the bytes-payload message.
Argumente::Argumente(std::string_view comanda, std::string& text, bool octeti)
    : comanda_(comanda), octeti_(octeti) {
  if (!octeti_) {
    // The text may carry a PIN or a password: read so that the reader's own
    // buffers keep none of it.
    auto citit = cj::parseaza_fara_urme(text);
    // Anything but an object carries no keys; a text nested too deep fails
    // at its first argument, whatever key it names.
    if (citit && citit->is_object()) {
      obiect_ = std::move(*citit);
    } else {
      // A parsed value that is not an object is wiped before being dropped, since it may still
      // hold a PIN or password.
      if (citit) secret::sterge(*citit);
      obiect_ = Json::object();
    }
    // Set only for a PreaAdanc parse error; any other parse failure leaves an empty object, so
    // every key reads as missing.
    prea_adanc_ = !citit && citit.error() == cj::EroareParsare::PreaAdanc;
  }
  // The caller's text is wiped in every case, whether parsed or not.
  secret::sterge(text);
}

Argumente::~Argumente() { secret::sterge(obiect_); }

Argumente::Eroare Argumente::invalid(std::string_view cheie, std::string_view detaliu) const {
  return fmt::format("invalid args `{}` for command `{}`: {}", cheie, comanda_, detaliu);
}

std::expected<const Json*, Argumente::Eroare> Argumente::valoare(std::string_view cheie,
                                                                 bool optionala) {
  // The checks run in order: depth first, then a bytes payload, then a missing key. An optional
  // key that is absent yields nullptr instead of an error.
  if (prea_adanc_) return std::unexpected(invalid(cheie, "recursion limit exceeded"));
  if (octeti_)
    return std::unexpected(
        invalid(cheie, fmt::format("command {} expected a value for key {} but the IPC call used a "
                                   "bytes payload",
                                   comanda_, cheie)));
  auto it = obiect_.find(std::string(cheie));
  if (it == obiect_.end()) {
    if (optionala) return nullptr;
    return std::unexpected(
        invalid(cheie, fmt::format("command {} missing required key {}", comanda_, cheie)));
  }
  return &*it;
}

std::expected<std::string, Argumente::Eroare> Argumente::text(std::string_view cheie) {
  auto v = valoare(cheie, false);
  if (!v) return std::unexpected(v.error());
  auto t = cj::text(**v);
  if (!t) return std::unexpected(invalid(cheie, t.error()));
  return t;
}

std::expected<secret::Secret, Argumente::Eroare> Argumente::secret(std::string_view cheie) {
  auto v = valoare(cheie, false);
  if (!v) return std::unexpected(v.error());
  if (!(*v)->is_string()) return std::unexpected(invalid(cheie, cj::tip_invalid(**v, "a string")));
  // Taken out of the parsed copy, which is left wiped: no other copy is made.
  return secret::Secret(std::move(const_cast<Json*>(*v)->get_ref<std::string&>()));
}

std::expected<std::optional<std::string>, Argumente::Eroare> Argumente::text_optional(
    std::string_view cheie) {
  auto v = valoare(cheie, true);
  if (!v) return std::unexpected(v.error());
  // An absent key and an explicit null both give an empty optional; any other value must convert
  // as text.
  if (*v == nullptr || (*v)->is_null()) return std::optional<std::string>{};
  auto t = cj::text(**v);
  if (!t) return std::unexpected(invalid(cheie, t.error()));
  return std::optional<std::string>(std::move(*t));
}

std::expected<std::uint64_t, Argumente::Eroare> Argumente::fara_semn(std::string_view cheie) {
  auto v = valoare(cheie, false);
  if (!v) return std::unexpected(v.error());
  auto n = cj::fara_semn<std::uint64_t>(**v, "u64");
  if (!n) return std::unexpected(invalid(cheie, n.error()));
  return n;
}

std::expected<bool, Argumente::Eroare> Argumente::boolean(std::string_view cheie) {
  auto v = valoare(cheie, false);
  if (!v) return std::unexpected(v.error());
  auto b = cj::boolean(**v);
  if (!b) return std::unexpected(invalid(cheie, b.error()));
  return b;
}

// Elements are read in order with citeste_element, and the first failure ends the call with an
// error under the list's key, so a partial list is never returned.
template <class T, class F>
std::expected<std::vector<T>, Argumente::Eroare> Argumente::lista(std::string_view cheie,
                                                                  F citeste_element) {
  auto v = valoare(cheie, false);
  if (!v) return std::unexpected(v.error());
  const Json& lista = **v;
  if (!lista.is_array())
    return std::unexpected(invalid(cheie, cj::tip_invalid(lista, "a sequence")));
  std::vector<T> rezultat;
  rezultat.reserve(lista.size());
  for (const auto& e : lista) {
    auto element = citeste_element(e);
    if (!element) return std::unexpected(invalid(cheie, element.error()));
    rezultat.push_back(std::move(*element));
  }
  return rezultat;
}

std::expected<std::vector<std::string>, Argumente::Eroare> Argumente::lista_text(
    std::string_view cheie) {
  return lista<std::string>(cheie, [](const Json& e) { return cj::text(e); });
}

std::expected<std::vector<teanc::BucataDeTrimis>, Argumente::Eroare> Argumente::lista_bucati(
    std::string_view cheie) {
  return lista<teanc::BucataDeTrimis>(cheie, teanc::citeste_bucata_de_trimis);
}

}  // namespace ziri::comenzi
