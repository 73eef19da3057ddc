// The token commands. Neither takes the application state: they never pass
// the gate and work while the local data are locked. The token work runs on
// the blocking pool, since a vendor's module or the device can take long.
#include "comenzi/corpuri.h"
#include "rulare/rulare.h"
#include "seif/seif.h"
#include "token/token.h"

namespace ziri::comenzi {

namespace {

constexpr const char* kDetectareNepornita = "detectarea tokenurilor nu a putut porni";
constexpr const char* kCitireNepornita = "citirea certificatelor nu a putut porni";

}  // namespace

Sarcina detecteaza_tokenuri(rulare::Runtime& rulare) {
  auto drivere = co_await pe_blocant(
      rulare, [] { return token::descopera_driverele(); }, kDetectareNepornita);
  if (!drivere) co_return std::unexpected(drivere.error());
  co_return Json(*drivere);
}

Sarcina certificate_token(rulare::Runtime& rulare, std::string cale_driver, std::uint64_t slot,
                          secret::Secret pin_token) {
  auto sarcina_certificate = [cale = std::move(cale_driver), slot, pin = std::move(pin_token)] {
    return token::listeaza_certificatele(cale, slot, pin.vedere());
  };
  auto lista = co_await pe_blocant(rulare, std::move(sarcina_certificate), kCitireNepornita);
  if (!lista) co_return std::unexpected(lista.error());
  if (!*lista) co_return std::unexpected(lista->error().text());
  co_return Json(**lista);
}

}  // namespace ziri::comenzi
