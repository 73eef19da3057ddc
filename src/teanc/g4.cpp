/*
 * Decodes CCITT fax bit streams into grey rows, one byte per pixel. Run-length codes are looked up
 * in one 13-bit table per colour, each built once on first use. A bit reader hands out bits most
 * significant first. Each line is read either as two-dimensional modes against the previous line's
 * colour changes, or as alternating one-dimensional runs. decodeaza_fax drives the lines, takes
 * the Group 3 end-of-line codes and tag bits, and stops at end-of-block or return-to-control. It
 * then paints each line from its list of changes, and that list becomes the reference for the next
 * line.
 */
#include "teanc/g4.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace ziri::teanc {

namespace {

// Run-length codes of T.4 (shared by T.6): {bits, length, run}.
struct Cod {
  // The code's pattern is right-aligned: only the low `lungime` bits count, and they are read most
  // significant first.
  std::uint16_t biti;
  std::uint8_t lungime;
  std::uint16_t rulaj;
};

constexpr Cod kAlbe[] = {
    {0x35, 8, 0},    {0x07, 6, 1},    {0x07, 4, 2},    {0x08, 4, 3},    {0x0B, 4, 4},
    {0x0C, 4, 5},    {0x0E, 4, 6},    {0x0F, 4, 7},    {0x13, 5, 8},    {0x14, 5, 9},
    {0x07, 5, 10},   {0x08, 5, 11},   {0x08, 6, 12},   {0x03, 6, 13},   {0x34, 6, 14},
    {0x35, 6, 15},   {0x2A, 6, 16},   {0x2B, 6, 17},   {0x27, 7, 18},   {0x0C, 7, 19},
    {0x08, 7, 20},   {0x17, 7, 21},   {0x03, 7, 22},   {0x04, 7, 23},   {0x28, 7, 24},
    {0x2B, 7, 25},   {0x13, 7, 26},   {0x24, 7, 27},   {0x18, 7, 28},   {0x02, 8, 29},
    {0x03, 8, 30},   {0x1A, 8, 31},   {0x1B, 8, 32},   {0x12, 8, 33},   {0x13, 8, 34},
    {0x14, 8, 35},   {0x15, 8, 36},   {0x16, 8, 37},   {0x17, 8, 38},   {0x28, 8, 39},
    {0x29, 8, 40},   {0x2A, 8, 41},   {0x2B, 8, 42},   {0x2C, 8, 43},   {0x2D, 8, 44},
    {0x04, 8, 45},   {0x05, 8, 46},   {0x0A, 8, 47},   {0x0B, 8, 48},   {0x52, 8, 49},
    {0x53, 8, 50},   {0x54, 8, 51},   {0x55, 8, 52},   {0x24, 8, 53},   {0x25, 8, 54},
    {0x58, 8, 55},   {0x59, 8, 56},   {0x5A, 8, 57},   {0x5B, 8, 58},   {0x4A, 8, 59},
    {0x4B, 8, 60},   {0x32, 8, 61},   {0x33, 8, 62},   {0x34, 8, 63},   {0x1B, 5, 64},
    {0x12, 5, 128},  {0x17, 6, 192},  {0x37, 7, 256},  {0x36, 8, 320},  {0x37, 8, 384},
    {0x64, 8, 448},  {0x65, 8, 512},  {0x68, 8, 576},  {0x67, 8, 640},  {0xCC, 9, 704},
    {0xCD, 9, 768},  {0xD2, 9, 832},  {0xD3, 9, 896},  {0xD4, 9, 960},  {0xD5, 9, 1024},
    {0xD6, 9, 1088}, {0xD7, 9, 1152}, {0xD8, 9, 1216}, {0xD9, 9, 1280}, {0xDA, 9, 1344},
    {0xDB, 9, 1408}, {0x98, 9, 1472}, {0x99, 9, 1536}, {0x9A, 9, 1600}, {0x18, 6, 1664},
    {0x9B, 9, 1728},
};

constexpr Cod kNegre[] = {
    {0x37, 10, 0},    {0x02, 3, 1},     {0x03, 2, 2},     {0x02, 2, 3},     {0x03, 3, 4},
    {0x03, 4, 5},     {0x02, 4, 6},     {0x03, 5, 7},     {0x05, 6, 8},     {0x04, 6, 9},
    {0x04, 7, 10},    {0x05, 7, 11},    {0x07, 7, 12},    {0x04, 8, 13},    {0x07, 8, 14},
    {0x18, 9, 15},    {0x17, 10, 16},   {0x18, 10, 17},   {0x08, 10, 18},   {0x67, 11, 19},
    {0x68, 11, 20},   {0x6C, 11, 21},   {0x37, 11, 22},   {0x28, 11, 23},   {0x17, 11, 24},
    {0x18, 11, 25},   {0xCA, 12, 26},   {0xCB, 12, 27},   {0xCC, 12, 28},   {0xCD, 12, 29},
    {0x68, 12, 30},   {0x69, 12, 31},   {0x6A, 12, 32},   {0x6B, 12, 33},   {0xD2, 12, 34},
    {0xD3, 12, 35},   {0xD4, 12, 36},   {0xD5, 12, 37},   {0xD6, 12, 38},   {0xD7, 12, 39},
    {0x6C, 12, 40},   {0x6D, 12, 41},   {0xDA, 12, 42},   {0xDB, 12, 43},   {0x54, 12, 44},
    {0x55, 12, 45},   {0x56, 12, 46},   {0x57, 12, 47},   {0x64, 12, 48},   {0x65, 12, 49},
    {0x52, 12, 50},   {0x53, 12, 51},   {0x24, 12, 52},   {0x37, 12, 53},   {0x38, 12, 54},
    {0x27, 12, 55},   {0x28, 12, 56},   {0x58, 12, 57},   {0x59, 12, 58},   {0x2B, 12, 59},
    {0x2C, 12, 60},   {0x5A, 12, 61},   {0x66, 12, 62},   {0x67, 12, 63},   {0x0F, 10, 64},
    {0xC8, 12, 128},  {0xC9, 12, 192},  {0x5B, 12, 256},  {0x33, 12, 320},  {0x34, 12, 384},
    {0x35, 12, 448},  {0x6C, 13, 512},  {0x6D, 13, 576},  {0x4A, 13, 640},  {0x4B, 13, 704},
    {0x4C, 13, 768},  {0x4D, 13, 832},  {0x72, 13, 896},  {0x73, 13, 960},  {0x74, 13, 1024},
    {0x75, 13, 1088}, {0x76, 13, 1152}, {0x77, 13, 1216}, {0x52, 13, 1280}, {0x53, 13, 1344},
    {0x54, 13, 1408}, {0x55, 13, 1472}, {0x5A, 13, 1536}, {0x5B, 13, 1600}, {0x64, 13, 1664},
    {0x65, 13, 1728},
};

// Make-up codes above 1728, the same for both colours.
constexpr Cod kComune[] = {
    {0x08, 11, 1792}, {0x0C, 11, 1856}, {0x0D, 11, 1920}, {0x12, 12, 1984}, {0x13, 12, 2048},
    {0x14, 12, 2112}, {0x15, 12, 2176}, {0x16, 12, 2240}, {0x17, 12, 2304}, {0x1C, 12, 2368},
    {0x1D, 12, 2432}, {0x1E, 12, 2496}, {0x1F, 12, 2560},
};

// This is also the width of every table index, so each lookup peeks this many bits, even for a
// shorter code.
constexpr int kBitiTabel = 13;  // longest run code

// One slot for each possible 13-bit window of the stream.
struct Intrare {
  std::uint8_t lungime = 0;  // 0: no code starts with these bits
  std::uint16_t rulaj = 0;
};
using Tabel = std::array<Intrare, 1 << kBitiTabel>;

// Every 13-bit window that begins with a code's bits maps to that code. A code of length L fills
// 2^(13−L) consecutive slots, starting at its bits shifted left by 13−L. For example, a 4-bit code
// 0111 fills the 512 slots 0x0E00 to 0x0FFF. The common make-up codes go into both tables, after
// the colour's own codes, and a later code overwrites any slot an earlier one filled.
Tabel fa_tabel(std::span<const Cod> proprii) {
  Tabel t{};
  auto pune = [&](const Cod& c) {
    const int liber = kBitiTabel - c.lungime;
    const std::uint32_t de_la = std::uint32_t{c.biti} << liber;
    for (std::uint32_t i = 0; i < (1u << liber); ++i) t[de_la + i] = {c.lungime, c.rulaj};
  };
  for (const auto& c : proprii) pune(c);
  for (const auto& c : kComune) pune(c);
  return t;
}

// The function-local static is initialised once, on the first call, even when threads call it
// together.
const Tabel& tabel_alb() {
  static const Tabel t = fa_tabel(kAlbe);
  return t;
}
const Tabel& tabel_negru() {
  static const Tabel t = fa_tabel(kNegre);
  return t;
}

// Bits MSB first. Reading past the end yields zeros; `epuizat` tells whether
// a code so read reached beyond the data.
class Biti {
 public:
  // total_ counts bits, not bytes.
  explicit Biti(std::span<const std::uint8_t> d) : date_(d), total_(d.size() * 8) {}

  // Gathers the four bytes from the current byte on, with zero past the data. It shifts out the
  // bits of that byte already consumed and keeps the top n. Since poz_ % 8 is at most 7, at least
  // 25 read bits remain, which is why n stays at or below 24.
  std::uint32_t priveste(int n) const {  // n <= 24
    std::uint32_t v = 0;
    const std::size_t octet = poz_ / 8;
    for (std::size_t i = 0; i < 4; ++i) {
      v <<= 8;
      if (octet + i < date_.size()) v |= date_[octet + i];
    }
    return (v << (poz_ % 8)) >> (32 - n);
  }
  void sari(int n) { poz_ += static_cast<std::size_t>(n); }
  // Rounds the position up to a byte boundary: 13 becomes 16, and 16 stays 16.
  void aliniaza() { poz_ = (poz_ + 7) & ~std::size_t{7}; }
  bool aliniat() const { return poz_ % 8 == 0; }
  // Zero bits from here, up to `maxim`.
  int zerouri(int maxim) const {
    int n = 0;
    while (n < maxim && are(static_cast<std::size_t>(n) + 1) && !bit_la(n)) ++n;
    return n;
  }
  // sari may move past the data, because priveste pads with zeros; this is how a code that matched
  // only thanks to that padding is detected.
  bool epuizat() const { return poz_ > total_; }
  bool are(std::size_t n) const { return poz_ + n <= total_; }

 private:
  // The caller must keep poz_ + n inside the data: this reads the bytes directly.
  bool bit_la(int n) const {
    const std::size_t p = poz_ + static_cast<std::size_t>(n);
    return (date_[p / 8] >> (7 - p % 8)) & 1;
  }
  std::span<const std::uint8_t> date_;
  std::size_t total_;
  std::size_t poz_ = 0;
};

// One run: make-up codes, then a terminating code. -1 when no valid code.
std::int64_t citeste_rulaj(Biti& b, const Tabel& t) {
  std::int64_t total = 0;
  for (;;) {
    const Intrare e = t[b.priveste(kBitiTabel)];
    if (e.lungime == 0) return -1;
    b.sari(e.lungime);
    // The zero padding past the end can match a code; a code that reaches beyond the data is
    // refused here.
    if (b.epuizat()) return -1;
    total += e.rulaj;
    // Only terminating codes carry runs below 64. For example, a make-up of 1792 followed by a
    // terminating 5 returns 1797.
    if (e.rulaj < 64) return total;
  }
}

enum class Mod { Trecere, Orizontal, Vertical, Invalid };

// A 2D mode code; `delta` is a1 − b1 of a vertical mode. The extension
// (uncompressed) mode and an end-of-line code inside a line count as invalid.
Mod citeste_modul(Biti& b, int& delta) {
  // Seven bits cover the longest mode code, and the tests go from the shortest prefix up. For
  // example, bits 011 followed by anything give v >> 4 == 3, a vertical mode one pixel right of
  // b1. The values 0 and 1 fall through to invalid.
  const std::uint32_t v = b.priveste(7);
  int lungime = 0;
  // Only the horizontal and pass branches change the mode.
  Mod m = Mod::Vertical;
  if (v & 0x40) {
    lungime = 1, delta = 0;
  } else if ((v >> 4) == 0x3) {
    lungime = 3, delta = 1;
  } else if ((v >> 4) == 0x2) {
    lungime = 3, delta = -1;
  } else if ((v >> 4) == 0x1) {
    lungime = 3, m = Mod::Orizontal;
  } else if ((v >> 3) == 0x1) {
    lungime = 4, m = Mod::Trecere;
  } else if ((v >> 1) == 0x3) {
    lungime = 6, delta = 2;
  } else if ((v >> 1) == 0x2) {
    lungime = 6, delta = -2;
  } else if (v == 0x3) {
    lungime = 7, delta = 3;
  } else if (v == 0x2) {
    lungime = 7, delta = -3;
  } else {
    return Mod::Invalid;
  }
  b.sari(lungime);
  // A mode code that ends past the data is invalid, as in citeste_rulaj.
  return b.epuizat() ? Mod::Invalid : m;
}

// The line's colour changes in `cur`, strictly increasing and below the width,
// from the reference line `ref` (with its three sentinels at the width).
bool linie_2d(Biti& b, const std::vector<std::int64_t>& ref, std::vector<std::int64_t>& cur,
              std::int64_t w) {
  const Tabel& albe = tabel_alb();
  const Tabel& negre = tabel_negru();
  // A change at or past the width is not stored, because the line's end is implied. A change that
  // is not strictly right of the last stored one fails the line.
  auto schimba = [&](std::int64_t poz) {
    if (poz >= w) return true;
    if (!cur.empty() && poz <= cur.back()) return false;
    cur.push_back(poz);
    return true;
  };
  // −1 stands before the first pixel, so the first b1 can be at 0.
  std::int64_t a0 = -1;
  int culoare = 0;  // 0 white, 1 black
  std::size_t bi = 0;
  while (a0 < w) {
    // b1: the first change right of a0 to the colour opposite a0's.
    if (bi > 0) --bi;
    while (!(ref[bi] > a0 && static_cast<int>(bi & 1) == culoare)) ++bi;
    // Changes alternate colour: even places in ref start black runs and odd places start white, so
    // the scan wants the parity equal to the current colour. Stepping back one place first lets
    // the scan resume where it stopped. The three width sentinels end the scan with either parity
    // and still leave ref[bi + 1] for b2.
    const std::int64_t b1 = ref[bi];
    int delta = 0;
    switch (citeste_modul(b, delta)) {
      case Mod::Invalid:
        return false;
      case Mod::Trecere:
        // Pass mode moves a0 to b2 and keeps the colour.
        a0 = ref[bi + 1];
        break;
      case Mod::Orizontal: {
        const std::int64_t r1 = citeste_rulaj(b, culoare ? negre : albe);
        if (r1 < 0) return false;
        const std::int64_t r2 = citeste_rulaj(b, culoare ? albe : negre);
        if (r2 < 0) return false;
        // An a0 of −1 counts as 0 for the first run. For example, runs of 3 and 5 at the line
        // start give changes at 3 and 8. The colour is unchanged after two runs.
        const std::int64_t a1 = std::max<std::int64_t>(a0, 0) + r1;
        const std::int64_t a2 = a1 + r2;
        if (!schimba(a1) || !schimba(a2)) return false;
        a0 = a2;
        if (a0 < 0) return false;
        break;
      }
      case Mod::Vertical: {
        // a1 must lie right of a0. Landing at or past the width ends the line.
        const std::int64_t a1 = b1 + delta;
        if (a1 <= a0 || !schimba(a1)) return false;
        a0 = a1;
        culoare ^= 1;
        break;
      }
    }
  }
  return true;
}

// Runs of alternating colour from white, ending exactly at the width.
bool linie_1d(Biti& b, std::vector<std::int64_t>& cur, std::int64_t w) {
  // Worked example with width 10, runs white 0, black 4, white 6. Change 0 is stored, then 4; the
  // last run reaches 10 and is not stored, so cur is {0, 4}.
  std::int64_t a0 = 0;
  int culoare = 0;
  while (a0 < w) {
    const std::int64_t r = citeste_rulaj(b, culoare ? tabel_negru() : tabel_alb());
    // A run longer than the rest of the line fails the line instead of being clipped.
    if (r < 0 || r > w - a0) return false;
    if (r == 0 && a0 > 0) return false;  // only the first run may be empty
    a0 += r;
    if (a0 < w) cur.push_back(a0);
    culoare ^= 1;
  }
  return true;
}

constexpr std::uint32_t kEol = 0x001;  // 11 zeros and a one
constexpr int kZerouriEol = 11;

// Fill bits and an end-of-line code before a Group 3 line; true when one was
// taken. Aligned, the code either ends on a byte boundary (fill before it) or
// starts on one.
bool sari_eol(Biti& b, bool aliniat) {
  // Up to 64 bytes of zeros are looked at. Eleven or more zeros, with a bit inside the data after
  // them, are taken as fill plus an end-of-line code. When aliniat is set, a code taken this way
  // must end on a byte boundary.
  const int z = b.zerouri(64 * 8);
  if (z >= kZerouriEol && b.are(static_cast<std::size_t>(z) + 1)) {
    Biti dupa = b;
    dupa.sari(z + 1);
    if (!aliniat || dupa.aliniat()) {
      b = dupa;
      return true;
    }
  }
  // Otherwise, when aliniat is set, the code may start at the next byte boundary. The reader stays
  // aligned even when no code follows, since aligned lines start there anyway.
  if (aliniat) {
    b.aliniaza();
    if (b.are(12) && b.priveste(12) == kEol) {
      b.sari(12);
      return true;
    }
  }
  return false;
}

}  // namespace

template <class Tampon>
bool decodeaza_g4(std::span<const std::uint8_t> date, std::uint32_t latime, std::uint32_t inaltime,
                  Tampon& iesire) {
  // A negative k selects Group 4 in decodeaza_fax, here without byte alignment.
  return decodeaza_fax(date, latime, inaltime, ParametriFax{-1, false}, iesire);
}

template <class Tampon>
bool decodeaza_fax(std::span<const std::uint8_t> date, std::uint32_t latime, std::uint32_t inaltime,
                   ParametriFax parametri, Tampon& iesire) {
  // A zero width or height appends nothing and succeeds.
  if (latime == 0 || inaltime == 0) return true;
  const std::int64_t w = latime;
  const bool g4 = parametri.k < 0;
  Biti b(date);

  // Colour changes of a line, strictly increasing and below the width; the
  // reference line gets three sentinels at the width so b1 and b2 always exist.
  std::vector<std::int64_t> ref, cur;
  // A line of noise has a change at every pixel; most lines have few.
  ref.reserve(std::min<std::size_t>(latime + 3, 1 << 12));
  cur.reserve(std::min<std::size_t>(latime + 3, 1 << 12));
  // The line above the first has no changes, only the sentinels, which makes it all white.
  ref.assign(3, w);

  for (std::uint32_t linie = 0; linie < inaltime; ++linie) {
    bool doi_d = true;
    if (g4) {
      if (parametri.aliniat) b.aliniaza();
      if (b.are(24) && b.priveste(24) == 0x001001) {  // EOFB
        iesire.insert(iesire.end(), std::size_t{latime} * (inaltime - linie), 255);
        return true;
      }
    } else {
      if (sari_eol(b, parametri.aliniat)) {
        // A copy, so that b stays before the tag bit. In mixed coding that tag sits between two
        // end-of-line codes, so the second code is looked for one bit further on.
        Biti urmator = b;
        if (parametri.k > 0) urmator.sari(1);
        if (urmator.are(12) && urmator.priveste(12) == kEol) {  // RTC
          iesire.insert(iesire.end(), std::size_t{latime} * (inaltime - linie), 255);
          return true;
        }
      }
      if (parametri.k > 0) {
        // A mixed-coding line whose tag bit lies past the data fails.
        if (!b.are(1)) return false;
        doi_d = b.priveste(1) == 0;
        b.sari(1);
      } else {
        doi_d = false;
      }
    }
    cur.clear();
    // A line that fails is not appended, so the output holds only the lines decoded before it.
    if (!(doi_d ? linie_2d(b, ref, cur, w) : linie_1d(b, cur, w))) return false;

    const std::size_t inceput = iesire.size();
    // The row starts white. Each pair of changes bounds a black span, and an odd last change is
    // black to the width. For example, width 10 and cur {2, 5, 8} give black at pixels 2–4 and
    // 8–9.
    iesire.resize(inceput + latime, 255);
    std::uint8_t* rand = iesire.data() + inceput;
    for (std::size_t i = 0; i < cur.size(); i += 2) {
      const std::int64_t de_la = cur[i];
      const std::int64_t pana_la = i + 1 < cur.size() ? cur[i + 1] : w;
      std::memset(rand + de_la, 0, static_cast<std::size_t>(pana_la - de_la));
    }
    // The changes of this line, with fresh sentinels, become the next line's reference.
    ref.assign(cur.begin(), cur.end());
    ref.insert(ref.end(), 3, w);
  }
  return true;
}

// Instantiations for the two buffer types that g4.h declares extern.
template bool decodeaza_g4(std::span<const std::uint8_t>, std::uint32_t, std::uint32_t,
                           std::vector<std::uint8_t>&);
template bool decodeaza_g4(std::span<const std::uint8_t>, std::uint32_t, std::uint32_t, Pixeli&);
template bool decodeaza_fax(std::span<const std::uint8_t>, std::uint32_t, std::uint32_t,
                            ParametriFax, std::vector<std::uint8_t>&);
template bool decodeaza_fax(std::span<const std::uint8_t>, std::uint32_t, std::uint32_t,
                            ParametriFax, Pixeli&);

}  // namespace ziri::teanc
