/*
 * Writes DER elements into Octeti buffers: each builder produces the content bytes, then tlv or
 * set_de prefixes the tag and a definite length. Lengths use the short form below 128 and the long
 * form otherwise. Integers, OIDs and UTCTime are encoded by hand, and the composite builders take
 * children that are already encoded, so callers nest them from the inside out.
 */
#include "cms_semnatura/der.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>

namespace ziri::cms_semnatura::der {

namespace {

// Example: 300 is 0x012c, so the loop stores 0x2c then 0x01, k becomes 2, and the output is 0x82
// 0x01 0x2c, with the bytes big-endian after the count byte.
void adauga_lungime(Octeti& iesire, std::size_t n) {
  if (n < 0x80) {
    iesire.push_back(static_cast<std::uint8_t>(n));
    return;
  }
  std::uint8_t cifre[sizeof(std::size_t)];
  int k = 0;
  for (; n > 0; n >>= 8) cifre[k++] = static_cast<std::uint8_t>(n & 0xff);
  iesire.push_back(static_cast<std::uint8_t>(0x80 | k));
  while (k > 0) iesire.push_back(cifre[--k]);
}

}  // namespace

Octeti tlv(std::uint8_t tag, std::initializer_list<std::span<const std::uint8_t>> parti) {
  std::size_t n = 0;
  for (auto p : parti) n += p.size();
  Octeti iesire;
  // Six extra bytes cover the tag plus up to five length bytes; a longer length only causes a
  // reallocation.
  iesire.reserve(n + 6);
  iesire.push_back(tag);
  adauga_lungime(iesire, n);
  for (auto p : parti) iesire.insert(iesire.end(), p.begin(), p.end());
  return iesire;
}

Octeti set_de(std::vector<Octeti> elemente, std::uint8_t tag) {
  // Comparing std::vector of bytes is lexicographic, with a shorter prefix sorting first, which
  // gives the SET OF order DER requires.
  std::sort(elemente.begin(), elemente.end());  // lexicographic on the octets
  std::size_t n = 0;
  for (auto& e : elemente) n += e.size();
  Octeti iesire;
  iesire.reserve(n + 6);
  iesire.push_back(tag);
  adauga_lungime(iesire, n);
  for (auto& e : elemente) iesire.insert(iesire.end(), e.begin(), e.end());
  return iesire;
}

Octeti intreg(unsigned valoare) {
  Octeti continut;
  do {
    // Each byte is inserted at the front, giving big-endian order; the do-while writes a single
    // 0x00 for zero.
    continut.insert(continut.begin(), static_cast<std::uint8_t>(valoare & 0xff));
    valoare >>= 8;
  } while (valoare > 0);
  // A leading 0x00 keeps the value positive in two's complement: 128 encodes as 02 02 00 80.
  if (continut.front() & 0x80) continut.insert(continut.begin(), 0);
  return tlv(0x02, {continut});
}

Octeti oid(std::string_view cu_puncte) {
  std::vector<unsigned long> arce;
  const char* p = cu_puncte.data();
  const char* sfarsit = p + cu_puncte.size();
  while (p < sfarsit) {
    unsigned long a = 0;
    p = std::from_chars(p, sfarsit, a).ptr;
    arce.push_back(a);
    if (p < sfarsit) ++p;  // the dot
  }
  Octeti continut;
  auto baza128 = [&](unsigned long v) {
    std::uint8_t bucati[10];
    int k = 0;
    do {
      bucati[k++] = static_cast<std::uint8_t>(v & 0x7f);
      v >>= 7;
    } while (v > 0);
    while (k > 1) continut.push_back(static_cast<std::uint8_t>(bucati[--k] | 0x80));
    continut.push_back(bucati[0]);
  };
  // The first two arcs share one subidentifier, 40 times the first plus the second: "1.2.840"
  // gives 42, then 840 becomes 0x86 0x48 in base 128, with the high bit set on every byte but the
  // last. at throws if the text has fewer than two arcs.
  baza128(arce.at(0) * 40 + arce.at(1));
  for (std::size_t i = 2; i < arce.size(); ++i) baza128(arce[i]);
  return tlv(0x06, {continut});
}

Octeti nul() { return {0x05, 0x00}; }

Octeti sir_octeti(std::span<const std::uint8_t> valoare) { return tlv(0x04, {valoare}); }

std::expected<Octeti, std::string> timp_utc(std::chrono::system_clock::time_point moment) {
  using namespace std::chrono;
  // Truncated to whole seconds and split at the day boundary of system_clock's UTC count; a
  // two-digit year is unambiguous only for 1950..2049, hence the check.
  auto secunde = floor<seconds>(moment);
  auto zi = floor<days>(secunde);
  year_month_day data{zi};
  hh_mm_ss ora{secunde - zi};
  int an = static_cast<int>(data.year());
  if (an < 1950 || an > 2049)
    return std::unexpected(
        fmt::format("anul {} nu se poate scrie ca UTCTime (doar 1950–2049)", an));
  std::string text =
      fmt::format("{:02}{:02}{:02}{:02}{:02}{:02}Z", an % 100, static_cast<unsigned>(data.month()),
                  static_cast<unsigned>(data.day()), ora.hours().count(), ora.minutes().count(),
                  ora.seconds().count());
  return tlv(0x17, {std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size())});
}

}  // namespace ziri::cms_semnatura::der
