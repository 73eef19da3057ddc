#include "teanc/cautare_cod.h"

#define ZX_USE_UTF8
#include <ZXing/DecodeHints.h>
#include <ZXing/ImageView.h>
#include <ZXing/ReadBarcode.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace ziri::teanc {

namespace {

constexpr std::uint32_t kLaturaMinima = 60;

ZXing::DecodeHints setari(ZXing::BarcodeFormat format) {
  ZXing::DecodeHints h;
  h.setFormats(format);
  h.setTryHarder(true);
  h.setBinarizer(ZXing::Binarizer::GlobalHistogram);
  return h;
}

std::optional<std::string> citeste(const ZXing::ImageView& v, ZXing::BarcodeFormat format) {
  const ZXing::Result r = ZXing::ReadBarcode(v, setari(format));
  if (!r.isValid()) return std::nullopt;
  return r.text();
}

// zxing-cpp 1.4's Data Matrix detector only finds a symbol that crosses the
// middle row of the picture it is given (QR is found anywhere). So the
// picture is also read as horizontal bands, each centred on another row, at
// a pyramid of half sizes: at each level the bands are `kBandaPeTreapta`
// steps high and one step (`kTreapta` rows) apart, which finds every symbol
// between 2 and 4 steps high there; each coarser level doubles that range.
constexpr std::uint32_t kTreapta = 16;
constexpr std::uint32_t kBandaPeTreapta = 8;
constexpr int kContrastMinim = 32;

struct Nivel {
  std::vector<std::uint8_t> pixeli;  // with white rows above and below
  std::uint32_t latime = 0, inaltime = 0;
};

constexpr std::uint32_t kMargine = kTreapta * kBandaPeTreapta / 2;

// The picture, grey values inverted when asked, between white margins.
Nivel cu_margini(std::span<const std::uint8_t> poza, std::uint32_t latime, std::uint32_t inaltime,
                 bool inversat) {
  Nivel n{std::vector<std::uint8_t>(std::size_t{latime} * (inaltime + 2 * kMargine), 255), latime,
          inaltime};
  std::uint8_t* interior = n.pixeli.data() + std::size_t{kMargine} * latime;
  if (inversat)
    std::transform(poza.begin(), poza.end(), interior,
                   [](std::uint8_t v) { return static_cast<std::uint8_t>(255 - v); });
  else
    std::copy(poza.begin(), poza.end(), interior);
  return n;
}

const std::uint8_t* interior(const Nivel& n) {
  return n.pixeli.data() + std::size_t{kMargine} * n.latime;
}

// Half the width and height, each pixel the mean of four.
Nivel injumatatit(const Nivel& n) {
  const std::uint32_t latime = n.latime / 2, inaltime = n.inaltime / 2;
  Nivel m{std::vector<std::uint8_t>(std::size_t{latime} * (inaltime + 2 * kMargine), 255), latime,
          inaltime};
  for (std::uint32_t y = 0; y < inaltime; ++y) {
    const std::uint8_t* a = n.pixeli.data() + (std::size_t{kMargine} + 2 * y) * n.latime;
    const std::uint8_t* b = a + n.latime;
    std::uint8_t* o = m.pixeli.data() + (std::size_t{kMargine} + y) * latime;
    for (std::uint32_t x = 0; x < latime; ++x)
      o[x] = static_cast<std::uint8_t>((a[2 * x] + a[2 * x + 1] + b[2 * x] + b[2 * x + 1] + 2) / 4);
  }
  return m;
}

std::optional<std::string> citeste_benzi(const Nivel& n) {
  // zxing's own downscaling keeps the middle row, so it adds nothing here.
  auto h = setari(ZXing::BarcodeFormat::DataMatrix);
  h.setTryDownscale(false);
  constexpr std::uint32_t inaltime_banda = kTreapta * kBandaPeTreapta;
  for (std::uint32_t centru = kTreapta / 2; centru < n.inaltime; centru += kTreapta) {
    // Row `centru` of the level is row centru + kMargine of the buffer.
    const std::uint8_t* sus = n.pixeli.data() + std::size_t{centru} * n.latime;
    // Every row of a symbol holds dark and light modules: a flat middle row
    // crosses none, and its band is not read.
    const auto [min, max] = std::minmax_element(interior(n) + std::size_t{centru} * n.latime,
                                                interior(n) + std::size_t{centru + 1} * n.latime);
    if (*max - *min < kContrastMinim) continue;
    const ZXing::Result r = ZXing::ReadBarcode(
        ZXing::ImageView(sus, static_cast<int>(n.latime), static_cast<int>(inaltime_banda),
                         ZXing::ImageFormat::Lum),
        h);
    if (r.isValid()) return r.text();
  }
  return std::nullopt;
}

// Data Matrix anywhere in the picture: the plain reading, then the bands from
// the coarsest level (largest symbols, cheapest) to the full size.
std::optional<std::string> citeste_data_matrix(const Nivel& baza) {
  const ZXing::ImageView v(interior(baza), static_cast<int>(baza.latime),
                           static_cast<int>(baza.inaltime), ZXing::ImageFormat::Lum);
  if (auto t = citeste(v, ZXing::BarcodeFormat::DataMatrix)) return t;
  // A symbol more than half the picture high always crosses its middle row;
  // levels stop where the next one would only find those.
  std::vector<Nivel> mai_mici;
  mai_mici.reserve(32);  // one per halving of a 32-bit height at most
  for (const Nivel* n = &baza; n->inaltime > kBandaPeTreapta * kTreapta && n->latime / 2 >= 2 * kTreapta;
       n = &mai_mici.back())
    mai_mici.push_back(injumatatit(*n));
  for (auto it = mai_mici.rbegin(); it != mai_mici.rend(); ++it)
    if (auto t = citeste_benzi(*it)) return t;
  return citeste_benzi(baza);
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
                                                bool inversat) {
  if (poza.size() != std::uint64_t{latime} * inaltime) return std::nullopt;
  // One copy serves both readers: the margins are for the bands, the QR
  // reader sees the picture between them.
  Nivel baza = cu_margini(poza, latime, inaltime, inversat);
  const ZXing::ImageView v(interior(baza), static_cast<int>(latime), static_cast<int>(inaltime),
                           ZXing::ImageFormat::Lum);
  if (auto t = citeste_data_matrix(baza)) return t;
  return citeste(v, ZXing::BarcodeFormat::QRCode);
}

std::optional<std::string> decodeaza_cod(std::span<const std::uint8_t> poza,
                                         std::uint32_t latime, std::uint32_t inaltime) {
  if (latime < kLaturaMinima || inaltime < kLaturaMinima ||
      poza.size() != std::uint64_t{latime} * inaltime)
    return std::nullopt;
  if (auto t = incearca_cititoarele(poza, latime, inaltime, false)) return t;
  return incearca_cititoarele(poza, latime, inaltime, true);
}

std::optional<CodPagina> cauta_codul(std::span<const std::uint8_t> poza, std::uint32_t latime,
                                     std::uint32_t inaltime) {
  if (poza.size() == std::uint64_t{latime} * inaltime) {
    std::vector<std::uint8_t> decupaj;
    for (const Decupaj& d : decupajele(latime, inaltime)) {
      if (d.latura < kLaturaMinima) break;  // would read nothing
      decupaj.resize(std::size_t{d.latura} * d.latura);
      for (std::uint32_t y = 0; y < d.latura; ++y)
        std::memcpy(decupaj.data() + std::size_t{y} * d.latura,
                    poza.data() + (std::size_t{d.rand} + y) * latime + d.coloana, d.latura);
      if (auto text = decodeaza_cod(decupaj, d.latura, d.latura))
        if (auto cod = interpreteaza_codul(*text)) return cod;
    }
  }
  if (auto text = decodeaza_cod(poza, latime, inaltime)) return interpreteaza_codul(*text);
  return std::nullopt;
}

}  // namespace ziri::teanc
