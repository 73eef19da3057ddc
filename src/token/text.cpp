#include "token/text.h"

#include <array>

namespace ziri::token {

namespace {

constexpr std::string_view kInlocuire = "\xEF\xBF\xBD";

// Length of the valid sequence starting at i, or 0.
std::size_t secventa(std::string_view s, std::size_t i) {
  auto o = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char c = o(i);
  if (c < 0x80) return 1;
  std::size_t n;
  unsigned char min2 = 0x80, max2 = 0xBF;
  if (c >= 0xC2 && c <= 0xDF) n = 2;
  else if (c >= 0xE0 && c <= 0xEF) {
    n = 3;
    if (c == 0xE0) min2 = 0xA0;
    if (c == 0xED) max2 = 0x9F;  // no surrogates
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4;
    if (c == 0xF0) min2 = 0x90;
    if (c == 0xF4) max2 = 0x8F;
  } else {
    return 0;
  }
  if (i + n > s.size()) return 0;
  if (o(i + 1) < min2 || o(i + 1) > max2) return 0;
  for (std::size_t k = 2; k < n; ++k)
    if ((o(i + k) & 0xC0) != 0x80) return 0;
  return n;
}

char32_t cod(std::string_view s) {
  auto o = [&](std::size_t k) { return static_cast<char32_t>(static_cast<unsigned char>(s[k])); };
  switch (s.size()) {
    case 1: return o(0);
    case 2: return ((o(0) & 0x1F) << 6) | (o(1) & 0x3F);
    case 3: return ((o(0) & 0x0F) << 12) | ((o(1) & 0x3F) << 6) | (o(2) & 0x3F);
    default:
      return ((o(0) & 0x07) << 18) | ((o(1) & 0x3F) << 12) | ((o(2) & 0x3F) << 6) | (o(3) & 0x3F);
  }
}

bool e_spatiu(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
         c == 0x205F || c == 0x3000;
}

std::size_t inceput_ultimul(std::string_view s) {
  std::size_t i = s.size() - 1;
  while (i > 0 && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) --i;
  return i;
}

}  // namespace

std::string utf8_valid(std::string_view s) {
  std::string rezultat;
  rezultat.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    if (auto n = secventa(s, i)) {
      rezultat.append(s.substr(i, n));
      i += n;
    } else {
      rezultat.append(kInlocuire);
      // Skip the continuation bytes of this broken sequence as one fault.
      ++i;
      while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80 && !secventa(s, i)) ++i;
    }
  }
  return rezultat;
}

std::string_view fara_spatii(std::string_view s) {
  while (!s.empty()) {
    auto n = secventa(s, 0);
    if (!n || !e_spatiu(cod(s.substr(0, n)))) break;
    s.remove_prefix(n);
  }
  while (!s.empty()) {
    auto i = inceput_ultimul(s);
    auto n = secventa(s, i);
    if (!n || !e_spatiu(cod(s.substr(i, n)))) break;
    s.remove_suffix(s.size() - i);
  }
  return s;
}


}  // namespace ziri::token
