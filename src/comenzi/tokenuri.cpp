// The token commands. Neither takes the application state: they never pass
// the gate and work while the local data are locked. The token work runs on
// the blocking pool, since a vendor's module or the device can take long.
#include <exception>

#include "comenzi/corpuri.h"
#include "rulare/rulare.h"
#include "seif/seif.h"
#include "token/token.h"

namespace ziri::comenzi {

namespace {

constexpr const char* kDetectareNepornita = "detectarea tokenurilor nu a putut porni";
constexpr const char* kCitireNepornita = "citirea certificatelor nu a putut porni";

std::string text_eroare_token(token::EroareToken eroare) {
  return token::afiseaza_eroare_token(eroare);
}

}  // namespace

Rezultat detecteaza_tokenuri(rulare::Runtime& rulare) {
  std::vector<token::InfoDriver> drivere;
  try {
    drivere = rulare.blocant([] { return token::descopera_driverele(); }).get();
  } catch (...) {
    return std::unexpected(std::string(kDetectareNepornita));
  }
  return Json(drivere);
}

Rezultat certificate_token(rulare::Runtime& rulare, std::string cale_driver, std::uint64_t slot,
                           std::string pin_token) {
  auto sarcina_certificate = [cale = std::move(cale_driver), slot,
                              pin = seif::Secret(std::move(pin_token))] {
    return token::listeaza_certificatele(cale, slot, pin.vedere());
  };
  std::expected<std::vector<token::InfoCertificat>, token::EroareToken> lista;
  try {
    lista = rulare.blocant(std::move(sarcina_certificate)).get();
  } catch (...) {
    return std::unexpected(std::string(kCitireNepornita));
  }
  if (!lista) return std::unexpected(text_eroare_token(std::move(lista.error())));
  return Json(*lista);
}

}  // namespace ziri::comenzi
