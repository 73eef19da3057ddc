#pragma once
// Small text helpers of the token sources.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace ziri::token {

// Invalid UTF-8 sequences become U+FFFD.
std::string utf8_valid(std::string_view octeti);

// White space in the Unicode sense removed at both ends (of valid UTF-8).
std::string_view fara_spatii(std::string_view text);

// A blank-padded token information field, cleaned for display.
template <std::size_t N>
std::string text_token(const unsigned char (&camp)[N]) {
  auto curat = utf8_valid(std::string_view(reinterpret_cast<const char*>(camp), N));
  return std::string(fara_spatii(curat));
}

}  // namespace ziri::token
