#include "teanc/flate.h"

#include <libdeflate.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace ziri::teanc {

namespace {

// qpdf's PNG predictor only takes these depths.
bool adancime_png(std::uint32_t biti) {
  return biti == 1 || biti == 2 || biti == 4 || biti == 8 || biti == 16;
}

struct Decompresor {
  void operator()(libdeflate_decompressor* d) const { libdeflate_free_decompressor(d); }
};

// One per worker: allocating it is a few pages of tables each stream.
libdeflate_decompressor* decompresorul() {
  thread_local std::unique_ptr<libdeflate_decompressor, Decompresor> d(
      libdeflate_alloc_decompressor());
  return d.get();
}

// The filters that read the left sample (Sub, Average below a row, Paeth) on
// rows of one byte a pixel, the usual scan: that sample stays in a register,
// so each byte's chain is the arithmetic alone, not a store and its reload.
void png_rand_octet(std::uint8_t tip, std::uint8_t* __restrict r,
                    const std::uint8_t* __restrict sus, std::size_t n) {
  unsigned a = 0, c = 0;
  switch (tip) {
    case 1:  // Sub
      for (std::size_t i = 0; i < n; ++i) r[i] = static_cast<std::uint8_t>(a += r[i]);
      return;
    case 3:  // Average
      for (std::size_t i = 0; i < n; ++i)
        r[i] = static_cast<std::uint8_t>(a = (r[i] + (a + sus[i]) / 2) & 0xFF);
      return;
    case 4:  // Paeth
      for (std::size_t i = 0; i < n; ++i) {
        const int b = sus[i], d = b - int(c), e = int(a) - int(c);
        const int pa = std::abs(d), pb = std::abs(e), pc = std::abs(d + e);
        const unsigned p = pa <= pb && pa <= pc ? a : pb <= pc ? unsigned(b) : c;
        a = (r[i] + p) & 0xFF;
        r[i] = static_cast<std::uint8_t>(a);
        c = unsigned(b);
      }
      return;
    default:
      return;
  }
}

// One row of PNG's filtered bytes to samples, in place; `sus` is the row
// above decoded, or nullptr for the first row (zeros).
void png_rand(std::uint8_t tip, std::uint8_t* __restrict r, const std::uint8_t* __restrict sus,
              std::size_t n, std::size_t bpp) {
  if (!sus) tip = tip == 2 ? 0 : tip == 4 ? 1 : tip;  // Up adds 0; Paeth picks the left
  if (bpp == 1 && (tip == 1 || tip == 4 || (tip == 3 && sus)))
    return png_rand_octet(tip, r, sus, n);
  switch (tip) {
    case 1:  // Sub
      for (std::size_t i = bpp; i < n; ++i) r[i] = static_cast<std::uint8_t>(r[i] + r[i - bpp]);
      return;
    case 2:  // Up
      for (std::size_t i = 0; i < n; ++i) r[i] = static_cast<std::uint8_t>(r[i] + sus[i]);
      return;
    case 3:  // Average
      for (std::size_t i = 0; i < n; ++i) {
        const unsigned a = i >= bpp ? r[i - bpp] : 0, b = sus ? sus[i] : 0;
        r[i] = static_cast<std::uint8_t>(r[i] + (a + b) / 2);
      }
      return;
    case 4:  // Paeth
      for (std::size_t i = 0; i < n; ++i) {
        const int a = i >= bpp ? r[i - bpp] : 0, b = sus[i], c = i >= bpp ? sus[i - bpp] : 0;
        const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
        r[i] = static_cast<std::uint8_t>(r[i] + (pa <= pb && pa <= pc ? a : pb <= pc ? b : c));
      }
      return;
    default:  // None, and tags qpdf lets pass as they are
      return;
  }
}

// TIFF predictor 2 on one row in place: each sample plus the same component
// of the pixel to its left, modulo its depth.
void tiff_rand(std::uint8_t* r, const Predictor& p) {
  const std::size_t c = p.culori, mostre = std::size_t{p.coloane} * c;
  if (p.biti == 8) {
    for (std::size_t i = c; i < mostre; ++i) r[i] = static_cast<std::uint8_t>(r[i] + r[i - c]);
    return;
  }
  if (p.biti == 16) {
    for (std::size_t i = c; i < mostre; ++i) {
      const unsigned v = (unsigned{r[2 * i]} << 8 | r[2 * i + 1]) +
                         (unsigned{r[2 * (i - c)]} << 8 | r[2 * (i - c) + 1]);
      r[2 * i] = static_cast<std::uint8_t>(v >> 8);
      r[2 * i + 1] = static_cast<std::uint8_t>(v);
    }
    return;
  }
  // 1, 2 or 4 bits, most significant first.
  const unsigned b = p.biti, masca = (1u << b) - 1;
  auto ia = [&](std::size_t i) { return (r[i * b / 8] >> (8 - b - i * b % 8)) & masca; };
  for (std::size_t i = c; i < mostre; ++i) {
    const unsigned v = (ia(i) + ia(i - c)) & masca, deplasare = 8 - b - i * b % 8;
    std::uint8_t& o = r[i * b / 8];
    o = static_cast<std::uint8_t>((o & ~(masca << deplasare)) | v << deplasare);
  }
  const std::size_t biti = mostre * b;
  if (biti % 8) r[biti / 8] &= static_cast<std::uint8_t>(0xFF00u >> (biti % 8));
}

}  // namespace

std::size_t Predictor::octeti_rand() const {
  return static_cast<std::size_t>((std::uint64_t{coloane} * culori * biti + 7) / 8);
}

std::optional<Predictor> predictorul(QPDFObjectHandle parametri) {
  if (parametri.isArray()) {
    if (parametri.getArrayNItems() != 1) return std::nullopt;
    parametri = parametri.getArrayItem(0);
  }
  Predictor p;
  if (parametri.isNull()) return p;
  if (!parametri.isDictionary()) return std::nullopt;
  std::int64_t valori[4] = {1, 0, 1, 8};  // /Predictor /Columns /Colors /BitsPerComponent
  const char* chei[4] = {"/Predictor", "/Columns", "/Colors", "/BitsPerComponent"};
  for (int i = 0; i < 4; ++i) {
    if (!parametri.hasKey(chei[i])) continue;
    QPDFObjectHandle v = parametri.getKey(chei[i]);
    if (!v.isInteger()) return std::nullopt;
    valori[i] = v.getIntValue();
  }
  const std::int64_t fel = valori[0];
  if (fel == 1) return p;
  if (fel == 2)
    p.fel = Predictor::Fel::Tiff;
  else if (fel >= 10 && fel <= 15)
    p.fel = Predictor::Fel::Png;
  else
    return std::nullopt;
  const std::int64_t coloane = valori[1], culori = valori[2], biti = valori[3];
  if (coloane < 1 || culori < 1 || biti < 1 || biti > 16 ||
      !adancime_png(static_cast<std::uint32_t>(biti)))
    return std::nullopt;
  if (coloane > static_cast<std::int64_t>(kBitiPeRand) ||
      culori > static_cast<std::int64_t>(kBitiPeRand) ||
      static_cast<std::uint64_t>(coloane) * static_cast<std::uint64_t>(culori) *
              static_cast<std::uint64_t>(biti) >
          kBitiPeRand)
    return std::nullopt;
  p.coloane = static_cast<std::uint32_t>(coloane);
  p.culori = static_cast<std::uint32_t>(culori);
  p.biti = static_cast<std::uint32_t>(biti);
  return p;
}

void desfa_predictorul(const Predictor& p, std::uint8_t* date, std::size_t randuri) {
  const std::size_t n = p.octeti_rand();
  if (p.fel == Predictor::Fel::Tiff) {
    for (std::size_t y = 0; y < randuri; ++y) tiff_rand(date + y * n, p);
  } else if (p.fel == Predictor::Fel::Png) {
    const std::size_t bpp = std::max<std::size_t>(1, (std::size_t{p.culori} * p.biti + 7) / 8);
    for (std::size_t y = 0; y < randuri; ++y) {
      // The row moves back over the tags before it, then is decoded where it stays.
      std::uint8_t* r = date + y * n;
      const std::uint8_t tip = r[y];
      std::memmove(r, r + y + 1, n);
      png_rand(tip, r, y ? r - n : nullptr, n, bpp);
    }
  }
}

Inflat inflateaza(std::span<const std::uint8_t> zlib, std::span<std::uint8_t> iesire) {
  // The header as zlib checks it: method 8, a window of at most 32 KiB, the
  // check bits, and no preset dictionary.
  if (zlib.size() < 2) return Inflat::Stricat;
  const unsigned cmf = zlib[0], flg = zlib[1];
  if ((cmf & 0x0F) != 8 || (cmf >> 4) > 7 || ((cmf << 8) | flg) % 31 != 0 || (flg & 0x20))
    return Inflat::Stricat;
  libdeflate_decompressor* d = decompresorul();
  if (!d) throw std::bad_alloc();
  std::size_t citit = 0, scris = 0;
  const libdeflate_result r = libdeflate_deflate_decompress_ex(
      d, zlib.data() + 2, zlib.size() - 2, iesire.data(), iesire.size(), &citit, &scris);
  if (r == LIBDEFLATE_INSUFFICIENT_SPACE) return Inflat::PreaMult;
  if (r != LIBDEFLATE_SUCCESS || scris != iesire.size()) return Inflat::Stricat;
  // Adler-32 after the data: a stream cut before it is damaged.
  if (zlib.size() - 2 - citit < 4) return Inflat::Stricat;
  return Inflat::Bun;
}

}  // namespace ziri::teanc
