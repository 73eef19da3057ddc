#pragma once
// Small text helpers of the token sources.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "text/text.h"

namespace ziri::token {

// A blank-padded token information field, cleaned for display by the same
// repair and white-space rules as every other text from outside.
template <std::size_t N>
std::string text_token(const unsigned char (&camp)[N]) {
  auto curat = text::utf8_cu_inlocuire(std::string_view(reinterpret_cast<const char*>(camp), N));
  return std::string(text::fara_spatii(curat));
}

}  // namespace ziri::token
