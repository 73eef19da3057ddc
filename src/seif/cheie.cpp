#include <openssl/crypto.h>

#include "seif/seif.h"

namespace ziri {

void curata_memoria(void* p, std::size_t n) noexcept {
  if (p != nullptr && n != 0) OPENSSL_cleanse(p, n);
}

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

void CheieDate::sterge() noexcept { curata_memoria(octeti_.data(), octeti_.size()); }

namespace seif {

void curata_text(std::string& text) noexcept {
  curata_memoria(text.data(), text.capacity());
  text.clear();
}

}  // namespace seif
}  // namespace ziri
