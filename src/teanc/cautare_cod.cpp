#include "teanc/cautare_cod.h"

#define ZX_USE_UTF8
#include <ZXing/DecodeHints.h>
#include <ZXing/ImageView.h>
#include <ZXing/ReadBarcode.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <memory>
#include <vector>

#include "teanc/pixeli.h"

namespace ziri::teanc {

namespace {

// A region of a grey picture, read in place: corner crops are views with the
// picture's row stride, not copies.
struct Vedere {
  const std::uint8_t* pixeli = nullptr;
  std::uint32_t latime = 0, inaltime = 0;
  std::size_t pas = 0;  // bytes from one row to the next
  const std::uint8_t* rand(std::uint32_t y) const { return pixeli + y * pas; }
};

// The readers get the region already binarised (see `binarizeaza`), so a
// fixed threshold only reads its two values back.
ZXing::DecodeHints setari(ZXing::BarcodeFormat format, ZXing::Binarizer binarizor) {
  ZXing::DecodeHints h;
  h.setFormats(format);
  h.setTryHarder(true);
  h.setBinarizer(binarizor);
  return h;
}

std::optional<std::string> citeste(const Vedere& v, const ZXing::DecodeHints& h) {
  const ZXing::Result r = ZXing::ReadBarcode(
      ZXing::ImageView(v.pixeli, static_cast<int>(v.latime), static_cast<int>(v.inaltime),
                       ZXing::ImageFormat::Lum, static_cast<int>(v.pas)),
      h);
  if (!r.isValid()) return std::nullopt;
  return r.text();
}

// The local-average (hybrid) binarisation zxing-cpp's reader makes of what it
// is given, made here once for a region and shared by all its readings (the
// Data Matrix boxes overlap, and each reader call would binarise its own
// picture again): the region in blocks of 8 × 8 pixels; a block's level is
// its mean, or, where the block is nearly flat, half its darkest pixel
// unless its upper and left neighbours say it is darker; each pixel is dark
// (0) when at most the mean level of the 5 × 5 blocks around its own block,
// else light (255). One global threshold loses low-contrast, blurred and
// unevenly lit scans. `inversat` binarises the inverted grey. The region is
// at least kBlocuriMinime blocks each way.
constexpr std::uint32_t kBloc = 8;
constexpr std::uint32_t kBlocuriMinime = 5;
constexpr int kContrastPlat = 24;

struct Binarizare {
  std::vector<int> niveluri;                        // one per block
  std::vector<int> cinci;                           // per block column, over five block rows
  std::vector<std::uint16_t> suma;                  // per column, over a row of blocks
  std::vector<std::uint8_t> minim, maxim, praguri;  // per column
};

void binarizeaza(const Vedere& v, bool inversat, Binarizare& b, Pixeli& iesire) {
  const std::uint32_t l = v.latime, i = v.inaltime;
  const std::uint32_t bl = (l + kBloc - 1) / kBloc, bi = (i + kBloc - 1) / kBloc;
  b.niveluri.resize(std::size_t{bl} * bi);
  b.suma.resize(l), b.minim.resize(l), b.maxim.resize(l), b.praguri.resize(l);
  // The last block of a row or column is moved in to stay whole.
  auto inceput = [](std::uint32_t bloc, std::uint32_t latura) {
    return std::min(bloc * kBloc, latura - kBloc);
  };
  // Column sums and extremes over the block row's eight pixel rows first:
  // whole rows at a time, which the compiler vectorises.
  for (std::uint32_t by = 0; by < bi; ++by) {
    std::uint16_t* __restrict su = b.suma.data();
    std::uint8_t* __restrict mi = b.minim.data();
    std::uint8_t* __restrict ma = b.maxim.data();
    const std::uint8_t* __restrict r0 = v.rand(inceput(by, i));
    for (std::uint32_t x = 0; x < l; ++x) su[x] = mi[x] = ma[x] = r0[x];
    for (std::uint32_t y = 1; y < kBloc; ++y) {
      const std::uint8_t* __restrict r = v.rand(inceput(by, i) + y);
      for (std::uint32_t x = 0; x < l; ++x) {
        su[x] = static_cast<std::uint16_t>(su[x] + r[x]);
        mi[x] = std::min(mi[x], r[x]);
        ma[x] = std::max(ma[x], r[x]);
      }
    }
    int* nivel = b.niveluri.data() + std::size_t{by} * bl;
    for (std::uint32_t bx = 0; bx < bl; ++bx) {
      const std::uint32_t x0 = inceput(bx, l);
      int suma = 0, minim = 255, maxim = 0;
      for (std::uint32_t x = x0; x < x0 + kBloc; ++x) {
        suma += b.suma[x];
        minim = std::min<int>(minim, b.minim[x]);
        maxim = std::max<int>(maxim, b.maxim[x]);
      }
      if (inversat) {
        suma = 255 * int(kBloc * kBloc) - suma;
        const int m = minim;
        minim = 255 - maxim;
        maxim = 255 - m;
      }
      int n = suma / int(kBloc * kBloc);
      if (maxim - minim <= kContrastPlat) {
        n = minim / 2;
        if (by > 0 && bx > 0) {
          const int* sus = nivel - bl;
          const int vecini = (sus[bx] + 2 * nivel[bx - 1] + sus[bx - 1]) / 4;
          if (minim < vecini) n = vecini;
        }
      }
      nivel[bx] = n;
    }
  }
  iesire.resize(std::size_t{l} * i);
  b.cinci.resize(bl);
  for (std::uint32_t by = 0; by < bi; ++by) {
    const std::uint32_t cy = std::clamp<std::uint32_t>(by, 2, bi - 3);
    // The 5 × 5 sums column by column: five block rows first, once for
    // every block row that centres on a new one.
    if (by == 0 || cy != std::clamp<std::uint32_t>(by - 1, 2, bi - 3)) {
      int* __restrict cinci = b.cinci.data();
      const int* __restrict n = b.niveluri.data() + std::size_t{cy - 2} * bl;
      for (std::uint32_t x = 0; x < bl; ++x)
        cinci[x] = n[x] + n[bl + x] + n[2 * bl + x] + n[3 * bl + x] + n[4 * bl + x];
    }
    // Each column's threshold in this row of blocks; where the last block
    // overlaps the one before, the last one's holds.
    for (std::uint32_t bx = 0; bx < bl; ++bx) {
      const std::uint32_t cx = std::clamp<std::uint32_t>(bx, 2, bl - 3);
      const int* c = b.cinci.data() + (cx - 2);
      const int suma = c[0] + c[1] + c[2] + c[3] + c[4];
      const int prag = std::clamp(suma / 25, 0, 255);
      // Inverted, 255 - p <= prag is p >= 255 - prag.
      const auto t = static_cast<std::uint8_t>(inversat ? 255 - prag : prag);
      std::fill_n(b.praguri.data() + inceput(bx, l), kBloc, t);
    }
    for (std::uint32_t y = 0; y < kBloc; ++y) {
      const std::uint32_t py = inceput(by, i) + y;
      const std::uint8_t* __restrict r = v.rand(py);
      const std::uint8_t* __restrict t = b.praguri.data();
      std::uint8_t* __restrict o = iesire.data() + std::size_t{py} * l;
      if (inversat)
        for (std::uint32_t x = 0; x < l; ++x) o[x] = r[x] >= t[x] ? 0 : 255;
      else
        for (std::uint32_t x = 0; x < l; ++x) o[x] = r[x] <= t[x] ? 0 : 255;
    }
  }
}

// Where a symbol can be, from the region at half size. Each symbology is
// found by the reader through a solid dark figure of its own: the QR
// finder's ring, the Data Matrix L. Such a figure is a connected set of
// cells darker than the mean around them, at least kFigura pixels across each
// way. A region (of one polarity) without one holds nothing the reader would
// find and is not read at all; the tests hold this against zxing-cpp's own
// readings on turned, blurred, noisy and faint symbols of every module size.
constexpr std::uint32_t kReducere = 2;
constexpr std::uint32_t kFigura = 10;            // a 7-module finder at 1.5 pixels a module
constexpr std::uint32_t kFiguraDataMatrix = 14;  // 10 modules at the same size
// The shortest piece code (36 characters) needs 24 data codewords: a Data
// Matrix of 22 × 22 modules at least, or 16 × 36. An L whose longer side is
// under 22 modules at 1.5 pixels a module holds no piece code, and text
// glyphs make many such figures: they are not read.
constexpr std::uint32_t kLaturaDataMatrixCod = 32;
constexpr std::uint32_t kRazaMedie = 8;  // cells each side of the local mean
// How much darker than around a cell must be to be marked: low enough that
// the modules of a faint scan (a contrast of 35 grey levels) still show.
constexpr int kSubMedie = 12;
// The two arms of a turned L: at most this cosine apart from a right angle.
constexpr double kColtDrept = 0.3;

struct Figura {
  std::uint32_t x0, y0, x1, y1;  // cells, inclusive
  std::uint32_t celule = 0;
  std::uint32_t serie = 0;  // its first run, the root of its runs (see `figurile`)
  std::uint32_t latime() const { return x1 - x0 + 1; }
  std::uint32_t inaltime() const { return y1 - y0 + 1; }
};

// Cell means at half size: a quarter of the region.
struct Medii {
  std::uint32_t latime = 0, inaltime = 0;
  Pixeli v;
};

// The map buffers go from page to page in the worker's SpatiuCautare.
// Buffers above this size (a picture of 64 Mpx) are given back
// as soon as the map is made, before the reader allocates its own.
constexpr std::size_t kPastratMaxim = std::size_t{16} << 20;

struct Tampoane {
  Medii medii;
  Pixeli marci;  // both polarities, from `marcheaza`
  Pixeli binar;
  Binarizare binarizare;
  void elibereaza_daca_mari() {
    if (marci.capacity() > kPastratMaxim) marci = {};
    if (binar.capacity() > kPastratMaxim) binar = {};
  }
};

void medii(const Vedere& r, Medii& m) {
  m.latime = (r.latime + 1) / 2;
  m.inaltime = (r.inaltime + 1) / 2;
  m.v.resize(std::size_t{m.latime} * m.inaltime);
  for (std::uint32_t cy = 0; cy < m.inaltime; ++cy) {
    const std::uint8_t* a = r.rand(2 * cy);
    const std::uint8_t* b = 2 * cy + 1 < r.inaltime ? r.rand(2 * cy + 1) : a;
    std::uint8_t* o = m.v.data() + std::size_t{cy} * m.latime;
    const std::uint32_t perechi = r.latime / 2;
    for (std::uint32_t cx = 0; cx < perechi; ++cx)
      o[cx] = static_cast<std::uint8_t>(
          (a[2 * cx] + a[2 * cx + 1] + b[2 * cx] + b[2 * cx + 1] + 2) / 4);
    if (perechi < m.latime)
      o[perechi] = static_cast<std::uint8_t>((a[2 * perechi] + b[2 * perechi] + 1) / 2);
  }
}

// Both polarities' marks in one pass: kMaiInchis where a cell is kSubMedie
// darker than the mean of the box of 2 × kRazaMedie + 1 cells around it
// (clipped at the edges), kMaiDeschis where it is as much lighter, else 0.
// The polarity being read looks for its own value.
constexpr std::uint8_t kMaiInchis = 1, kMaiDeschis = 2;

void marcheaza(const Medii& m, Pixeli& iesire) {
  const std::uint32_t lc = m.latime, ic = m.inaltime, r = kRazaMedie;
  iesire.resize(m.v.size());
  std::vector<std::int32_t> coloane(lc, 0);  // column sums over the box's rows
  std::vector<std::int32_t> prefix(lc + 1, 0);
  std::uint32_t sus = 0, jos = 0;  // rows [sus, jos) are summed
  for (std::uint32_t y = 0; y < ic; ++y) {
    std::int32_t* __restrict col = coloane.data();
    for (const std::uint32_t vrea = std::min(ic, y + r + 1); jos < vrea; ++jos) {
      const std::uint8_t* __restrict s = m.v.data() + std::size_t{jos} * lc;
      for (std::uint32_t x = 0; x < lc; ++x) col[x] += s[x];
    }
    for (const std::uint32_t vrea = y > r ? y - r : 0; sus < vrea; ++sus) {
      const std::uint8_t* __restrict s = m.v.data() + std::size_t{sus} * lc;
      for (std::uint32_t x = 0; x < lc; ++x) col[x] -= s[x];
    }
    for (std::uint32_t x = 0; x < lc; ++x) prefix[x + 1] = prefix[x] + col[x];
    const std::uint8_t* __restrict al_meu = m.v.data() + std::size_t{y} * lc;
    std::uint8_t* __restrict o = iesire.data() + std::size_t{y} * lc;
    const std::int32_t randuri = static_cast<std::int32_t>(jos - sus);
    const std::int32_t* __restrict pre = prefix.data();
    auto celula = [&](std::uint32_t x, std::uint32_t st, std::uint32_t dr) {
      const std::int32_t suma = pre[dr] - pre[st], n = randuri * std::int32_t(dr - st);
      const std::int32_t v = std::int32_t{al_meu[x]} * n, prag = kSubMedie * n;
      return static_cast<std::uint8_t>((v + prag < suma ? kMaiInchis : 0) |
                                       (v > suma + prag ? kMaiDeschis : 0));
    };
    // The edges, where the box is clipped, then the middle, where it is
    // whole and the loop vectorises.
    const std::uint32_t mijloc_de_la = std::min(lc, r), mijloc_pana_la = lc > r ? lc - r : 0;
    for (std::uint32_t x = 0; x < mijloc_de_la; ++x) o[x] = celula(x, 0, std::min(lc, x + r + 1));
    {
      // Here every box has the same number of cells: the constants are
      // hoisted so the loop vectorises.
      const std::int32_t n = randuri * std::int32_t(2 * r + 1), prag = kSubMedie * n;
      const std::int32_t* __restrict st = pre + (mijloc_de_la - r);
      const std::int32_t* __restrict dr = pre + (mijloc_de_la + r + 1);
      const std::uint8_t* __restrict eu = al_meu + mijloc_de_la;
      std::uint8_t* __restrict ie = o + mijloc_de_la;
      for (std::uint32_t k = 0; k < mijloc_pana_la - std::min(mijloc_de_la, mijloc_pana_la); ++k) {
        const std::int32_t suma = dr[k] - st[k], v = std::int32_t{eu[k]} * n;
        ie[k] = static_cast<std::uint8_t>((v + prag < suma ? kMaiInchis : 0) |
                                          (v > suma + prag ? kMaiDeschis : 0));
      }
    }
    for (std::uint32_t x = std::max(mijloc_de_la, mijloc_pana_la); x < lc; ++x)
      o[x] = celula(x, x > r ? x - r : 0, lc);
  }
}

// The 8-connected figures of marked cells at least `minim` cells across each
// way, in the order of their first cell (row by row): runs of marked cells
// are joined with the touching runs of the row above (diagonals count)
// through a union-find over runs, so each cell is looked at once.
struct Serii {
  std::vector<std::uint32_t> de_la, pana_la, parinte;  // per run; parinte: union-find
  std::vector<Figura> figura;                          // per run; whole at each root
  std::vector<std::uint32_t> primul_din_rand;          // per row and one more: its first run
  std::uint32_t radacina(std::uint32_t i) {
    while (parinte[i] != i) i = parinte[i] = parinte[parinte[i]];
    return i;
  }
};

}  // namespace

struct TampoaneCautare {
  Tampoane harti;
  Serii serii;  // the runs of the last `figurile` call
};

namespace {

std::vector<Figura> figurile(Serii& s, const Pixeli& c, std::uint32_t lc, std::uint32_t ic,
                             std::uint32_t minim, std::uint8_t marca) {
  s.de_la.clear(), s.pana_la.clear(), s.parinte.clear(), s.figura.clear();
  s.primul_din_rand.clear();
  auto radacina = [&](std::uint32_t i) { return s.radacina(i); };
  // The root keeps the lower run index, which is the figure's first cell.
  auto uneste = [&](std::uint32_t a, std::uint32_t b) {
    a = radacina(a), b = radacina(b);
    if (a == b) return;
    if (b < a) std::swap(a, b);
    s.parinte[b] = a;
    Figura& f = s.figura[a];
    const Figura& g = s.figura[b];
    f.x0 = std::min(f.x0, g.x0), f.x1 = std::max(f.x1, g.x1);
    f.y0 = std::min(f.y0, g.y0), f.y1 = std::max(f.y1, g.y1);
    f.celule += g.celule;
  };
  std::size_t sus_de_la = 0, sus_pana_la = 0;  // the row above's runs
  for (std::uint32_t y = 0; y < ic; ++y) {
    const std::uint8_t* r = c.data() + std::size_t{y} * lc;
    const std::size_t aici = s.de_la.size();
    s.primul_din_rand.push_back(static_cast<std::uint32_t>(aici));
    std::size_t k = sus_de_la;
    for (std::uint32_t x = 0; x < lc;) {
      const void* gasit = std::memchr(r + x, marca, lc - x);
      if (!gasit) break;
      const auto a = static_cast<std::uint32_t>(static_cast<const std::uint8_t*>(gasit) - r);
      std::uint32_t b = a;
      while (b + 1 < lc && r[b + 1] == marca) ++b;
      const auto i = static_cast<std::uint32_t>(s.de_la.size());
      s.de_la.push_back(a), s.pana_la.push_back(b), s.parinte.push_back(i);
      s.figura.push_back(Figura{a, y, b, y, b - a + 1});
      // Runs above that end before this one's left diagonal touch nothing
      // from here on; the others that start by its right diagonal touch it.
      while (k < sus_pana_la && s.pana_la[k] + 1 < a) ++k;
      for (std::size_t j = k; j < sus_pana_la && s.de_la[j] <= b + 1; ++j) uneste(i, j);
      x = b + 1;
    }
    sus_de_la = aici, sus_pana_la = s.de_la.size();
  }
  s.primul_din_rand.push_back(static_cast<std::uint32_t>(s.de_la.size()));
  std::vector<Figura> figuri;
  for (std::uint32_t i = 0; i < s.parinte.size(); ++i) {
    const Figura& f = s.figura[i];
    if (s.parinte[i] == i && f.latime() >= minim && f.inaltime() >= minim) {
      figuri.push_back(f);
      figuri.back().serie = i;
    }
  }
  return figuri;
}

// A cell of the half-size map.
struct Celula {
  std::int32_t x = 0, y = 0;
};

// A figure's outermost cells in the four diagonal directions (top left, top
// right, bottom right, bottom left) and in the four side directions (top,
// right, bottom, left), each set in order round the figure. Whatever a
// symbol's turn, one set holds its corners: the diagonal one up to some way
// short of 45°, the other one near 45°.
struct Colturi {
  std::array<Celula, 4> diagonale, laturi;
};

// The corners of figures of the last `figurile` call, from the runs inside
// each figure's box that belong to it. In each row only the figure's
// leftmost and rightmost cells can be outermost.
std::vector<Colturi> colturile(Serii& s, std::span<const Figura> figuri) {
  std::vector<Colturi> colturi(figuri.size());
  auto ia = [](Celula& unde, std::int32_t& cel_mai, std::int32_t valoare, Celula c) {
    if (valoare > cel_mai) cel_mai = valoare, unde = c;
  };
  for (std::size_t k = 0; k < figuri.size(); ++k) {
    const Figura& f = figuri[k];
    Colturi& c = colturi[k];
    std::array<std::int32_t, 8> v;  // per direction, the furthest so far
    v.fill(std::numeric_limits<std::int32_t>::min());
    for (std::uint32_t y = f.y0; y <= f.y1; ++y) {
      // A row's runs are in order: from the first that reaches the box.
      const auto de_la = s.pana_la.begin() + s.primul_din_rand[y];
      const auto pana_la = s.pana_la.begin() + s.primul_din_rand[y + 1];
      auto i =
          static_cast<std::uint32_t>(std::lower_bound(de_la, pana_la, f.x0) - s.pana_la.begin());
      std::int32_t stanga = -1, dreapta = -1;
      for (; i < s.primul_din_rand[y + 1] && s.de_la[i] <= f.x1; ++i)
        if (s.radacina(i) == f.serie) {
          if (stanga < 0) stanga = static_cast<std::int32_t>(s.de_la[i]);
          dreapta = static_cast<std::int32_t>(s.pana_la[i]);
        }
      if (stanga < 0) continue;
      const auto yy = static_cast<std::int32_t>(y);
      const Celula a{stanga, yy}, b{dreapta, yy};
      ia(c.diagonale[0], v[0], -(a.x + a.y), a);
      ia(c.diagonale[1], v[1], b.x - b.y, b);
      ia(c.diagonale[2], v[2], b.x + b.y, b);
      ia(c.diagonale[3], v[3], a.y - a.x, a);
      ia(c.laturi[0], v[4], -a.y, a);
      ia(c.laturi[1], v[5], b.x, b);
      ia(c.laturi[2], v[6], a.y, a);
      ia(c.laturi[3], v[7], -a.x, a);
    }
  }
  return colturi;
}

// A Data Matrix L: two sides of the figure's box that meet at a corner are
// both covered by the figure. A side counts a row (column) as covered when a
// marked cell lies within a tenth of the box from it, so a symbol turned a few
// degrees still counts. Most text glyphs have no such corner.
bool are_colt_plin(const Pixeli& c, std::uint32_t lc, const Figura& f, std::uint8_t marca) {
  const std::uint32_t adx = std::max<std::uint32_t>(2, f.latime() / 10);
  const std::uint32_t ady = std::max<std::uint32_t>(2, f.inaltime() / 10);
  auto marcat = [&](std::uint32_t x, std::uint32_t y) {
    return c[std::size_t{y} * lc + x] == marca;
  };
  auto acoperire_verticala = [&](bool stanga) {
    std::uint32_t n = 0;
    for (std::uint32_t y = f.y0; y <= f.y1; ++y)
      for (std::uint32_t i = 0; i < adx && i < f.latime(); ++i)
        if (marcat(stanga ? f.x0 + i : f.x1 - i, y)) {
          ++n;
          break;
        }
    return 10 * n >= 8 * f.inaltime();
  };
  auto acoperire_orizontala = [&](bool sus) {
    std::uint32_t n = 0;
    for (std::uint32_t x = f.x0; x <= f.x1; ++x)
      for (std::uint32_t i = 0; i < ady && i < f.inaltime(); ++i)
        if (marcat(x, sus ? f.y0 + i : f.y1 - i)) {
          ++n;
          break;
        }
    return 10 * n >= 8 * f.latime();
  };
  const bool st = acoperire_verticala(true), dr = acoperire_verticala(false);
  const bool su = acoperire_orizontala(true), jo = acoperire_orizontala(false);
  return (st || dr) && (su || jo);
}

// A light-on-dark symbol stands in its dark quiet zone, and its finder or L
// reaches the symbol's outer corner: beyond two adjacent sides of the light
// figure's box the cells are dark. A side counts as dark when, along most of
// it, one of the kZonaLinistita cells just outside is marked darker than
// around; cells past the region's edge count as dark (the edge tells
// nothing). The light paper between the glyphs and lines of dark text opens
// onto more paper on two opposite sides.
constexpr std::uint32_t kZonaLinistita = 3;

bool in_zona_intunecata(const Pixeli& c, std::uint32_t lc, std::uint32_t ic, const Figura& f) {
  auto intunecat = [&](std::int64_t x, std::int64_t y) {
    if (x < 0 || y < 0 || x >= std::int64_t{lc} || y >= std::int64_t{ic}) return true;
    return c[static_cast<std::size_t>(y) * lc + static_cast<std::size_t>(x)] == kMaiInchis;
  };
  // Side: -1 before the box, +1 after it, across x (vertical sides) or y.
  auto latura = [&](bool verticala, int sens) {
    const std::int64_t de_la = verticala ? f.y0 : f.x0, pana_la = verticala ? f.y1 : f.x1;
    const std::int64_t margine = verticala ? (sens < 0 ? f.x0 : f.x1) : (sens < 0 ? f.y0 : f.y1);
    std::int64_t n = 0;
    for (std::int64_t i = de_la; i <= pana_la; ++i)
      for (std::int64_t d = 1; d <= std::int64_t{kZonaLinistita}; ++d) {
        const std::int64_t afara = margine + sens * d;
        if (verticala ? intunecat(afara, i) : intunecat(i, afara)) {
          ++n;
          break;
        }
      }
    return 10 * n >= 6 * (pana_la - de_la + 1);
  };
  const bool st = latura(true, -1), dr = latura(true, 1);
  const bool su = latura(false, -1), jo = latura(false, 1);
  return (st || dr) && (su || jo);
}

// Whether an L with arms of these lengths (cells) can hold a piece code: a
// square symbol of 22 modules a side at least, or a 16 × 36 or 16 × 48 one,
// at 1.5 pixels a module or more, a cell off at each end. Glyphs of text
// make many smaller Ls once the arms may slant.
constexpr double kCeluleModul = 1.5 / kReducere, kAbatere = 2;
constexpr double kLaturaPatrat = 22 * kCeluleModul - kAbatere;
constexpr double kScurtDreptunghi = 16 * kCeluleModul - kAbatere;
constexpr double kLungDreptunghi = 36 * kCeluleModul - kAbatere;

bool are_forma_de_cod(double scurt, double lung) {
  if (lung <= scurt * 1.5) return scurt >= kLaturaPatrat;
  return lung <= scurt * 3.5 && scurt >= kScurtDreptunghi && lung >= kLungDreptunghi;
}

// Whether a box can hold such an L turned some way: a turned square's box is
// no smaller than the square, a turned rectangle's is at least as wide as
// its short side and, the longer way, as its two sides turned 45°.
bool cutia_poate_tine_cod(const Figura& f) {
  const double scurt = std::min(f.latime(), f.inaltime()),
               lung = std::max(f.latime(), f.inaltime());
  return scurt >= kLaturaPatrat || (scurt >= kScurtDreptunghi &&
                                    lung >= (kScurtDreptunghi + kLungDreptunghi) / std::sqrt(2.0));
}

// A Data Matrix L turned any way: two sides of the figure's outline (from one
// set of its corners) that meet at a right angle, with a piece code's
// lengths, are both covered by the figure. A side counts a point as covered
// when a marked cell lies within a tenth of the side inward from it; a thin
// stroke's outline has two long sides in line, not at a right angle.
// `in_zona` asks of a light figure what `in_zona_intunecata` asks of its box,
// here beyond the outline: the box of a turned symbol reaches past its quiet
// zone at the corners, where a wide dark zone is no darker than around.
bool are_l_rotit(const Pixeli& c, std::uint32_t lc, std::uint32_t ic, const Colturi& colturi,
                 std::uint8_t marca, bool in_zona) {
  constexpr int kAfara = -1;  // a cell past the region's edge
  auto celula = [&](double x, double y) {
    const double rx = x + 0.5, ry = y + 0.5;
    if (rx < 0 || ry < 0) return kAfara;
    const auto cx = static_cast<std::uint32_t>(rx), cy = static_cast<std::uint32_t>(ry);
    if (cx >= lc || cy >= ic) return kAfara;
    return int{c[std::size_t{cy} * lc + cx]};
  };
  auto are_l = [&](const std::array<Celula, 4>& p) {
    // The corners where two sides of a code's lengths meet at a right
    // angle: only their sides are looked along.
    std::array<bool, 4> colt{};
    for (std::size_t i = 0; i < 4; ++i) {
      const Celula o = p[i], u = p[(i + 3) % 4], v = p[(i + 1) % 4];
      const double ux = u.x - o.x, uy = u.y - o.y, vx = v.x - o.x, vy = v.y - o.y;
      const double lu = std::hypot(ux, uy), lv = std::hypot(vx, vy);
      colt[i] = std::abs(ux * vx + uy * vy) <= kColtDrept * lu * lv &&
                are_forma_de_cod(std::min(lu, lv), std::max(lu, lv));
    }
    if (std::none_of(colt.begin(), colt.end(), [](bool b) { return b; })) return false;
    const double mx = (p[0].x + p[1].x + p[2].x + p[3].x) / 4.0;
    const double my = (p[0].y + p[1].y + p[2].y + p[3].y) / 4.0;
    // Side i, from p[i] to p[i + 1]: covered inward (the L), or dark just
    // beyond it (the quiet zone); each gives up once too many points fail.
    auto latura = [&](std::size_t i, bool zona) {
      const Celula a = p[i], b = p[(i + 1) % 4];
      const double dx = b.x - a.x, dy = b.y - a.y, lungime = std::hypot(dx, dy);
      if (lungime == 0) return false;
      double nx = -dy / lungime, ny = dx / lungime;  // into the figure
      if (nx * (mx - a.x) + ny * (my - a.y) < 0) nx = -nx, ny = -ny;
      const int adancime = zona ? int{kZonaLinistita} : std::max(2, int(lungime / 10));
      const int pasi = static_cast<int>(std::max(std::abs(dx), std::abs(dy)));
      const int lipsa_maxima = (zona ? 4 : 2) * (pasi + 1);  // tenths of the points
      for (int k = 0, lipsa = 0; k <= pasi; ++k) {
        const double px = a.x + dx * k / pasi, py = a.y + dy * k / pasi;
        bool gasit = false;
        for (int d = zona ? 1 : 0; !gasit && d <= adancime - (zona ? 0 : 1); ++d) {
          const int v = zona ? celula(px - nx * d, py - ny * d) : celula(px + nx * d, py + ny * d);
          gasit = zona ? v == kAfara || v == kMaiInchis : v == marca;
        }
        if (!gasit && 10 * ++lipsa > lipsa_maxima) return false;
      }
      return true;
    };
    bool l = false;
    for (std::size_t i = 0; i < 4 && !l; ++i)
      l = colt[i] && latura((i + 3) % 4, false) && latura(i, false);
    if (!l || !in_zona) return l;
    for (std::size_t i = 0; i < 4; ++i)
      if (latura((i + 3) % 4, true) && latura(i, true)) return true;
    return false;
  };
  return are_l(colturi.diagonale) || are_l(colturi.laturi);
}

struct Harta {
  // A QR symbol may stand here: the region is read, within the box that
  // holds every figure that asked for it (cells, inclusive).
  bool qr = false;
  Figura cutie_qr{~0u, ~0u, 0, 0, 0};
  std::vector<Figura> data_matrix;  // figures with a Data Matrix L, read centred
};

// In the inverted map a light figure makes the region read only where it
// could be part of a light-on-dark symbol, which stands inside its dark quiet
// zone: one that reaches the region's edge is the paper around the text (and
// a symbol cut by the edge is not read whole), one that opens onto light on
// two opposite sides is the paper between glyphs and lines. Shape tests of the
// finder do not hold there: at 2 pixels a module a module edge inside a cell
// joins the finder with the modules around it.
Harta harta(TampoaneCautare& t, bool inversat) {
  const Medii& m = t.harti.medii;
  const Pixeli& c = t.harti.marci;
  const std::uint8_t marca = inversat ? kMaiDeschis : kMaiInchis;
  Harta h;
  const auto figuri =
      figurile(t.serii, c, m.latime, m.inaltime, (kFigura + kReducere - 1) / kReducere, marca);
  const std::uint32_t minim = (kFiguraDataMatrix + kReducere - 1) / kReducere;
  const std::uint32_t minim_cod = (kLaturaDataMatrixCod + kReducere - 1) / kReducere;
  // Figures of a Data Matrix's size: whether the L was found upright, in its
  // dark surround where that is asked.
  struct MarimeDm {
    Figura f;
    bool drept, in_zona, rotit;  // rotit: looked at again turned
  };
  std::vector<MarimeDm> marimea_dm;
  for (const Figura& f : figuri) {
    if (inversat && (f.x0 == 0 || f.y0 == 0 || f.x1 + 1 == m.latime || f.y1 + 1 == m.inaltime))
      continue;
    const bool in_zona = !inversat || in_zona_intunecata(c, m.latime, m.inaltime, f);
    if (f.latime() >= minim && f.inaltime() >= minim &&
        std::max(f.latime(), f.inaltime()) >= minim_cod) {
      const bool drept = in_zona && are_colt_plin(c, m.latime, f, marca);
      marimea_dm.push_back({f, drept, in_zona, !drept && cutia_poate_tine_cod(f)});
    }
    if (!in_zona) continue;
    h.qr = true;
    Figura& q = h.cutie_qr;
    q.x0 = std::min(q.x0, f.x0), q.y0 = std::min(q.y0, f.y0);
    q.x1 = std::max(q.x1, f.x1), q.y1 = std::max(q.y1, f.y1);
  }
  // The upright test misses an L turned more than a few degrees: its arms
  // leave the sides of the box. Those figures are looked at again by their
  // outline's corners.
  std::vector<Figura> rotite;
  for (const MarimeDm& d : marimea_dm)
    if (d.rotit) rotite.push_back(d.f);
  std::vector<Colturi> colturi;
  if (!rotite.empty()) colturi = colturile(t.serii, rotite);
  for (std::size_t k = 0; const MarimeDm& d : marimea_dm)
    if (d.drept ||
        (d.rotit && are_l_rotit(c, m.latime, m.inaltime, colturi[k++], marca, !d.in_zona)))
      h.data_matrix.push_back(d.f);
  return h;
}

// A rectangle of the region in pixels, half open: [x0, x1) × [y0, y1).
struct Dreptunghi {
  std::int64_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  Dreptunghi in(std::uint32_t latime, std::uint32_t inaltime) const {
    return {std::max<std::int64_t>(x0, 0), std::max<std::int64_t>(y0, 0),
            std::min<std::int64_t>(x1, latime), std::min<std::int64_t>(y1, inaltime)};
  }
  Dreptunghi cu(const Dreptunghi& d) const {
    return {std::min(x0, d.x0), std::min(y0, d.y0), std::max(x1, d.x1), std::max(y1, d.y1)};
  }
};

// The figure's box grown by half its size and a few pixels each way, so the
// symbol and its quiet zone stand whole and centred in it.
Dreptunghi cutia_din_jur(const Figura& f) {
  const std::int64_t x0 = std::int64_t{f.x0} * kReducere, x1 = std::int64_t{f.x1 + 1} * kReducere;
  const std::int64_t y0 = std::int64_t{f.y0} * kReducere, y1 = std::int64_t{f.y1 + 1} * kReducere;
  const std::int64_t mx = (x1 - x0) / 2 + 8, my = (y1 - y0) / 2 + 8;
  return {x0 - mx, y0 - my, x1 + mx, y1 + my};
}

// The QR reading sees the box of the figures that asked for it and
// kMargineQr pixels around: paper without a figure holds no part of a
// symbol (its finders and its modules make figures; the margin covers a
// quiet zone and the corner of a turned symbol that its finders do not
// reach), and on a noisy scan the speckled paper of the margins cost the
// reader much of its time.
constexpr std::int64_t kMargineQr = 96;

Dreptunghi cutia_qr(const Figura& f) {
  return {std::int64_t{f.x0} * kReducere - kMargineQr, std::int64_t{f.y0} * kReducere - kMargineQr,
          std::int64_t{f.x1 + 1} * kReducere + kMargineQr,
          std::int64_t{f.y1 + 1} * kReducere + kMargineQr};
}

// The binarised part of a region: only what the readings will see.
struct Parte {
  Vedere v;                                // the binarised pixels
  std::int64_t x0 = 0, y0 = 0;             // where they stand in the region
  std::uint32_t latime = 0, inaltime = 0;  // the region's size
  const std::uint8_t* la(std::int64_t x, std::int64_t y) const {
    return v.rand(static_cast<std::uint32_t>(y - y0)) + (x - x0);
  }
};

// A rectangle of the part as a view where it lies inside the region, else a
// copy padded with light pixels.
struct InJur {
  Vedere v;
  std::vector<std::uint8_t> copie;
};

InJur decupeaza(const Parte& p, const Dreptunghi& d) {
  const auto l = static_cast<std::uint32_t>(d.x1 - d.x0),
             i = static_cast<std::uint32_t>(d.y1 - d.y0);
  if (d.x0 >= 0 && d.y0 >= 0 && d.x1 <= p.latime && d.y1 <= p.inaltime)
    return {Vedere{p.la(d.x0, d.y0), l, i, p.v.pas}, {}};
  InJur j{{}, std::vector<std::uint8_t>(std::size_t{l} * i, 255)};
  const Dreptunghi in = d.in(p.latime, p.inaltime);
  for (std::int64_t y = in.y0; y < in.y1; ++y)
    std::copy_n(p.la(in.x0, y), in.x1 - in.x0,
                j.copie.data() + std::size_t(y - d.y0) * l + (in.x0 - d.x0));
  j.v = Vedere{j.copie.data(), l, i, l};
  return j;
}

// The part of a region its readings see: the Data Matrix boxes and the QR
// box, at least kBlocuriMinime blocks each way. Its edges stand on the
// region's block grid, so what the readings see is what the region
// binarised whole would give them.
Dreptunghi partea_citita(const Harta& h, std::uint32_t latime, std::uint32_t inaltime) {
  Dreptunghi d = h.qr ? cutia_qr(h.cutie_qr) : cutia_din_jur(h.data_matrix.front());
  for (const Figura& f : h.data_matrix) d = d.cu(cutia_din_jur(f));
  d = d.in(latime, inaltime);
  auto latura = [](std::int64_t& de_la, std::int64_t& pana_la, std::int64_t lungime) {
    const std::int64_t lipsa = std::int64_t{kBlocuriMinime * kBloc} - (pana_la - de_la);
    if (lipsa > 0) {
      de_la = std::max<std::int64_t>(0, de_la - lipsa);
      pana_la = std::min(lungime, de_la + std::int64_t{kBlocuriMinime * kBloc});
    }
    de_la -= de_la % kBloc;
    pana_la = std::min(lungime, (pana_la + kBloc - 1) / kBloc * kBloc);
  };
  latura(d.x0, d.x1, latime);
  latura(d.y0, d.y1, inaltime);
  return d;
}

// One polarity of one region, from its map at half size: Data Matrix, then QR.
std::optional<std::string> citeste_polaritatea(const Vedere& v, bool inversat,
                                               TampoaneCautare& tc) {
  const Harta h = harta(tc, inversat);
  Tampoane& t = tc.harti;
  if (h.data_matrix.empty() && !h.qr) return std::nullopt;
  // Under five blocks a side the local method has no neighbourhood to
  // compare with: the readers get the whole region's grey (inverted when
  // asked) and binarise so small a picture themselves. Otherwise only the
  // part the readings see is binarised.
  const bool mica = v.latime < kBlocuriMinime * kBloc || v.inaltime < kBlocuriMinime * kBloc;
  const Dreptunghi d =
      mica ? Dreptunghi{0, 0, v.latime, v.inaltime} : partea_citita(h, v.latime, v.inaltime);
  const Vedere sursa{v.rand(static_cast<std::uint32_t>(d.y0)) + d.x0,
                     static_cast<std::uint32_t>(d.x1 - d.x0),
                     static_cast<std::uint32_t>(d.y1 - d.y0), v.pas};
  if (mica) {
    t.binar.resize(std::size_t{sursa.latime} * sursa.inaltime);
    for (std::uint32_t y = 0; y < sursa.inaltime; ++y)
      std::transform(sursa.rand(y), sursa.rand(y) + sursa.latime,
                     t.binar.data() + std::size_t{y} * sursa.latime, [inversat](std::uint8_t p) {
                       return static_cast<std::uint8_t>(inversat ? 255 - p : p);
                     });
  } else {
    binarizeaza(sursa, inversat, t.binarizare, t.binar);
  }
  const auto binarizor = mica ? ZXing::Binarizer::LocalAverage : ZXing::Binarizer::FixedThreshold;
  const Parte parte{Vedere{t.binar.data(), sursa.latime, sursa.inaltime, sursa.latime}, d.x0, d.y0,
                    v.latime, v.inaltime};
  // zxing-cpp 1.4's Data Matrix detector only finds a symbol that crosses the
  // middle row of the picture it is given (QR is found anywhere), so each
  // figure with an L is read in a box of its own, centred on it; together
  // these cover what one reading of the region finds. One reading of the
  // region can replace them once zxing-cpp's detector finds symbols off the
  // middle line.
  auto dm = setari(ZXing::BarcodeFormat::DataMatrix, binarizor);
  dm.setTryDownscale(false);  // the boxes are symbol-sized
  for (const Figura& f : h.data_matrix)
    if (auto text = citeste(decupeaza(parte, cutia_din_jur(f)).v, dm)) return text;
  if (!h.qr) return std::nullopt;
  return citeste(decupeaza(parte, cutia_qr(h.cutie_qr).in(v.latime, v.inaltime)).v,
                 setari(ZXing::BarcodeFormat::QRCode, binarizor));
}

// Both polarities of one region (or one of them): one map at half size
// serves both. zxing-cpp 1.4 reads dark on light only, so the light-on-dark
// polarity is binarised from the inverted grey.
std::optional<std::string> citeste_regiunea(const Vedere& v, std::initializer_list<bool> polaritati,
                                            TampoaneCautare& tc) {
  Tampoane& t = tc.harti;
  medii(v, t.medii);
  marcheaza(t.medii, t.marci);
  // The means are not read again: a large picture's go back before the
  // readings, so a worker holds its picture and a quarter more.
  if (t.medii.v.capacity() > kPastratMaxim) t.medii.v = {};
  std::optional<std::string> gasit;
  for (const bool inversat : polaritati)
    if ((gasit = citeste_polaritatea(v, inversat, tc))) break;
  t.elibereaza_daca_mari();
  return gasit;
}

std::optional<std::string> decodeaza(const Vedere& v, TampoaneCautare& t) {
  if (v.latime < kLaturaMinima || v.inaltime < kLaturaMinima) return std::nullopt;
  return citeste_regiunea(v, {false, true}, t);
}

}  // namespace

std::uint32_t latura_decupajului(std::uint32_t latime, std::uint32_t inaltime) {
  const std::uint32_t m = std::min(latime, inaltime);
  const float produs = static_cast<float>(m) * 0.3f;
  std::uint32_t s = 0;
  if (produs >= 4294967040.0f)
    s = 4294967295u;
  else if (produs > 0.0f)
    s = static_cast<std::uint32_t>(produs);
  return std::min({s, latime, inaltime});
}

std::array<Decupaj, 4> decupajele(std::uint32_t latime, std::uint32_t inaltime) {
  const std::uint32_t s = latura_decupajului(latime, inaltime);
  return {{{latime - s, inaltime - s, s}, {0, 0, s}, {latime - s, 0, s}, {0, inaltime - s, s}}};
}

std::optional<std::string> incearca_cititoarele(std::span<const std::uint8_t> poza,
                                                std::uint32_t latime, std::uint32_t inaltime,
                                                bool inversat, SpatiuCautare& spatiu) {
  if (poza.size() != std::uint64_t{latime} * inaltime || latime == 0 || inaltime == 0)
    return std::nullopt;
  const Vedere v{poza.data(), latime, inaltime, latime};
  return citeste_regiunea(v, {inversat}, *spatiu.cautare);
}

std::optional<std::string> decodeaza_cod(std::span<const std::uint8_t> poza, std::uint32_t latime,
                                         std::uint32_t inaltime, SpatiuCautare& spatiu) {
  if (poza.size() != std::uint64_t{latime} * inaltime) return std::nullopt;
  return decodeaza(Vedere{poza.data(), latime, inaltime, latime}, *spatiu.cautare);
}

std::optional<CodPagina> cauta_codul(std::span<const std::uint8_t> poza, std::uint32_t latime,
                                     std::uint32_t inaltime, SpatiuCautare& spatiu) {
  if (poza.size() != std::uint64_t{latime} * inaltime) return std::nullopt;
  for (const Decupaj& d : decupajele(latime, inaltime)) {
    if (d.latura < kLaturaMinima) break;  // would read nothing
    const Vedere colt{poza.data() + std::size_t{d.rand} * latime + d.coloana, d.latura, d.latura,
                      latime};
    if (auto text = decodeaza(colt, *spatiu.cautare))
      if (auto cod = interpreteaza_codul(*text)) return cod;
  }
  if (auto text = decodeaza(Vedere{poza.data(), latime, inaltime, latime}, *spatiu.cautare))
    return interpreteaza_codul(*text);
  return std::nullopt;
}

SpatiuCautare::SpatiuCautare() : cautare(std::make_unique<TampoaneCautare>()) {}
SpatiuCautare::~SpatiuCautare() = default;

}  // namespace ziri::teanc
