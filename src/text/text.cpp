#include "text/text.h"

#include <algorithm>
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

namespace {

// What a lead byte starts: the sequence's length, and the range of its second
// byte that keeps it short-form, non-surrogate and at most U+10FFFF. Length 0
// for a byte that starts nothing.
struct Inceput {
  std::size_t lungime = 0;
  unsigned char min2 = 0x80, max2 = 0xBF;
};

Inceput inceput(unsigned char c) {
  if (c >= 0xC2 && c <= 0xDF) return {2};
  if (c == 0xE0) return {3, 0xA0};
  if (c == 0xED) return {3, 0x80, 0x9F};
  if (c >= 0xE1 && c <= 0xEF) return {3};
  if (c == 0xF0) return {4, 0x90};
  if (c >= 0xF1 && c <= 0xF3) return {4};
  if (c == 0xF4) return {4, 0x80, 0x8F};
  return {};
}

// The end of the maximal subpart that starts at the non-ASCII byte `i`: the
// lead byte and as many following bytes as could still continue it.
std::size_t sfarsit_subparte(std::string_view s, std::size_t i, const Inceput& in) {
  auto octet = [&](std::size_t j) { return static_cast<unsigned char>(s[j]); };
  std::size_t j = i + 1;
  if (in.lungime != 0 && j < s.size() && octet(j) >= in.min2 && octet(j) <= in.max2) {
    ++j;
    while (j < i + in.lungime && j < s.size() && (octet(j) & 0xC0) == 0x80) ++j;
  }
  return j;
}

// Walks `s` from byte `i`: runs of ASCII go straight to `iesire`, each
// well-formed sequence to `secventa` (its bytes and its character) and each
// maximal ill-formed subpart to `stricat`.
template <class Secventa, class Stricat>
void parcurge(std::string_view s, std::size_t i, std::string& iesire, Secventa secventa,
              Stricat stricat) {
  while (i < s.size()) {
    std::size_t j = i;
    while (j < s.size() && static_cast<unsigned char>(s[j]) < 0x80) ++j;
    iesire.append(s.substr(i, j - i));
    if (j == s.size()) return;
    i = j;
    if (auto c = caracter_la(s, i)) {
      secventa(s.substr(i, c->lungime), c->cod);
      i += c->lungime;
    } else {
      stricat();
      i = sfarsit_subparte(s, i, inceput(static_cast<unsigned char>(s[i])));
    }
  }
}

}  // namespace

std::string json_ascii(std::string text) {
  auto primul = std::find_if(text.begin(), text.end(),
                             [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
  if (primul == text.end()) return text;
  const std::string_view s = text;
  const auto i = static_cast<std::size_t>(primul - text.begin());
  std::string iesire;
  iesire.reserve(s.size() + s.size() / 4);
  iesire.append(s.substr(0, i));
  auto escapa = [&](char32_t u) {
    constexpr std::string_view kHex = "0123456789abcdef";
    const char e[] = {
        '\\',         'u', kHex[(u >> 12) & 0xF], kHex[(u >> 8) & 0xF], kHex[(u >> 4) & 0xF],
        kHex[u & 0xF]};
    iesire.append(e, sizeof e);
  };
  parcurge(
      s, i, iesire,
      [&](std::string_view, char32_t u) {
        if (u > 0xFFFF) {
          escapa(0xD800 + ((u - 0x10000) >> 10));
          escapa(0xDC00 + ((u - 0x10000) & 0x3FF));
        } else {
          escapa(u);
        }
      },
      [&] { escapa(0xFFFD); });
  return iesire;
}

std::string utf8_cu_inlocuire(std::string_view s) {
  std::string iesire;
  iesire.reserve(s.size());
  parcurge(
      s, 0, iesire, [&](std::string_view secventa, char32_t) { iesire.append(secventa); },
      [&] { iesire += kInlocuire; });
  return iesire;
}

std::optional<Caracter> caracter_la(std::string_view s, std::size_t i) {
  if (i >= s.size()) return std::nullopt;
  auto c = static_cast<unsigned char>(s[i]);
  if (c < 0x80) return Caracter{c, 1};
  Inceput in = inceput(c);
  if (in.lungime == 0 || sfarsit_subparte(s, i, in) != i + in.lungime) return std::nullopt;
  char32_t cod = c & (0x7F >> in.lungime);
  for (std::size_t k = 1; k < in.lungime; ++k)
    cod = (cod << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
  return Caracter{cod, in.lungime};
}

bool inceput_de_caracter(std::string_view s, std::size_t i) {
  return i >= s.size() || (static_cast<unsigned char>(s[i]) & 0xC0) != 0x80;
}

std::string_view primele_caractere(std::string_view s, std::size_t n) {
  std::size_t i = 0;
  for (std::size_t caractere = 0; i < s.size(); ++i) {
    if (!inceput_de_caracter(s, i)) continue;
    if (caractere++ == n) break;
  }
  return s.substr(0, i);
}

std::string_view fara_spatii_ascii(std::string_view s) {
  auto spatiu = [](char c) { return c == ' ' || c == '\t'; };
  while (!s.empty() && spatiu(s.front())) s.remove_prefix(1);
  while (!s.empty() && (spatiu(s.back()) || s.back() == '\r' || s.back() == '\n'))
    s.remove_suffix(1);
  return s;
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
