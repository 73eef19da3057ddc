/*
 * Keeps a fixed-size key in a byte array that is zeroed whenever a value leaves it: moves copy the
 * bytes and wipe the source, the destructor wipes, and copie is the one explicit duplicate.
 */
#include "seif/seif.h"

namespace ziri {

CheieDate::CheieDate() noexcept : octeti_{} {}

CheieDate::CheieDate(std::span<const std::uint8_t, kMarime> octeti) noexcept {
  std::copy(octeti.begin(), octeti.end(), octeti_.begin());
}

CheieDate::CheieDate(CheieDate&& alta) noexcept : octeti_(alta.octeti_) { alta.sterge(); }

CheieDate& CheieDate::operator=(CheieDate&& alta) noexcept {
  if (this != &alta) {
    octeti_ = alta.octeti_;
    alta.sterge();
  }
  return *this;
}

CheieDate::~CheieDate() { sterge(); }

CheieDate CheieDate::copie() const noexcept { return CheieDate(std::span(octeti_)); }

void CheieDate::sterge() noexcept { secret::sterge(std::span(octeti_)); }

}  // namespace ziri
