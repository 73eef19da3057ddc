#include "text/text.h"

#include <array>

namespace ziri::text {

namespace {

constexpr std::string_view kInlocuire = "\xEF\xBF\xBD";

// UTF-8 forms of the White_Space characters outside ASCII.
constexpr std::array<std::string_view, 19> kSpatiiLungi{
    "\u0085", "\u00A0", "\u1680", "\u2000", "\u2001", "\u2002", "\u2003",
    "\u2004", "\u2005", "\u2006", "\u2007", "\u2008", "\u2009", "\u200A",
    "\u2028", "\u2029", "\u202F", "\u205F", "\u3000"};

bool spatiu_ascii(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Byte length of the white-space character at the start (end) of s, or 0.
std::size_t spatiu_la_inceput(std::string_view s) {
  if (!s.empty() && spatiu_ascii(s.front())) return 1;
  for (auto sp : kSpatiiLungi)
    if (s.starts_with(sp)) return sp.size();
  return 0;
}

std::size_t spatiu_la_sfarsit(std::string_view s) {
  if (!s.empty() && spatiu_ascii(s.back())) return 1;
  for (auto sp : kSpatiiLungi)
    if (s.ends_with(sp)) return sp.size();
  return 0;
}

}  // namespace

std::string utf8_cu_inlocuire(std::string_view s) {
  std::string iesire;
  iesire.reserve(s.size());
  auto octet = [&](std::size_t j) { return static_cast<unsigned char>(s[j]); };
  std::size_t i = 0;
  while (i < s.size()) {
    unsigned char c = octet(i);
    if (c < 0x80) {
      iesire.push_back(static_cast<char>(c));
      ++i;
      continue;
    }
    // Length, and the range of the second byte that keeps the sequence
    // short-form, non-surrogate and at most U+10FFFF.
    std::size_t lungime = 0;
    unsigned char min2 = 0x80, max2 = 0xBF;
    if (c >= 0xC2 && c <= 0xDF)
      lungime = 2;
    else if (c == 0xE0)
      lungime = 3, min2 = 0xA0;
    else if (c == 0xED)
      lungime = 3, max2 = 0x9F;
    else if (c >= 0xE1 && c <= 0xEF)
      lungime = 3;
    else if (c == 0xF0)
      lungime = 4, min2 = 0x90;
    else if (c >= 0xF1 && c <= 0xF3)
      lungime = 4;
    else if (c == 0xF4)
      lungime = 4, max2 = 0x8F;
    // The maximal subpart: the lead byte and as many following bytes as
    // could still continue it.
    std::size_t j = i + 1;
    if (lungime != 0 && j < s.size() && octet(j) >= min2 && octet(j) <= max2) {
      ++j;
      while (j < i + lungime && j < s.size() && (octet(j) & 0xC0) == 0x80) ++j;
    }
    if (lungime != 0 && j == i + lungime)
      iesire.append(s.substr(i, lungime));
    else
      iesire += kInlocuire;
    i = j;
  }
  return iesire;
}

std::string_view fara_spatii_la_inceput(std::string_view s) {
  while (auto n = spatiu_la_inceput(s)) s.remove_prefix(n);
  return s;
}

std::string_view fara_spatii(std::string_view s) {
  s = fara_spatii_la_inceput(s);
  while (auto n = spatiu_la_sfarsit(s)) s.remove_suffix(n);
  return s;
}

}  // namespace ziri::text
