// Code search on grey pictures: crop geometry, where codes are found, which
// region decides, and symbols drawn by zxing-cpp, libdmtx and libqrencode.
#include <dmtx.h>
#include <gtest/gtest.h>
#include <qrencode.h>

#define ZX_USE_UTF8
#include <ZXing/ReadBarcode.h>
#include <fmt/format.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <random>

#include "comun.h"
#include "comun/degradare.h"
#include "pasi.h"
#include "teanc/cautare_cod.h"

namespace ziri::teanc {
namespace {

using test::Colt;
using test::Degradare;
using test::Poza;
using test::Simbol;

TEST(CautareCod, GeometriaDecupajelor) {
  struct Caz {
    std::uint32_t latime, inaltime, latura;
    std::array<Decupaj, 4> decupaje;
  };
  const Caz cazuri[] = {
      {199, 1000, 59, {{{140, 941, 59}, {0, 0, 59}, {140, 0, 59}, {0, 941, 59}}}},
      {200, 300, 60, {{{140, 240, 60}, {0, 0, 60}, {140, 0, 60}, {0, 240, 60}}}},
      {1000, 2000, 300, {{{700, 1700, 300}, {0, 0, 300}, {700, 0, 300}, {0, 1700, 300}}}},
      {2000, 1000, 300, {{{1700, 700, 300}, {0, 0, 300}, {1700, 0, 300}, {0, 700, 300}}}},
      {1, 1, 0, {{{1, 1, 0}, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}}}},
      {0, 50, 0, {{{0, 50, 0}, {0, 0, 0}, {0, 0, 0}, {0, 50, 0}}}},
  };
  for (const auto& c : cazuri) {
    EXPECT_EQ(latura_decupajului(c.latime, c.inaltime), c.latura) << c.latime << "x" << c.inaltime;
    EXPECT_EQ(decupajele(c.latime, c.inaltime), c.decupaje) << c.latime << "x" << c.inaltime;
  }
  // The single-precision product parts from 3m/10 from this side on.
  EXPECT_EQ(latura_decupajului(3'495'262, 3'495'262), 1'048'578u);
  EXPECT_EQ(latura_decupajului(3'495'263, 4'000'000), 1'048'579u);
}

Poza pagina_cu(std::initializer_list<std::pair<std::string, std::pair<Simbol, Colt>>> coduri,
               std::uint32_t latime = 1000, std::uint32_t inaltime = 1400) {
  Poza p = test::poza_alba(latime, inaltime);
  for (const auto& [text, unde] : coduri)
    test::deseneaza_cod_la(p, text, unde.first, unde.second, 4);
  return p;
}

std::optional<CodPagina> cauta(const Poza& p) {
  return cauta_codul(p.pixeli, p.latime, p.inaltime);
}

std::optional<std::string> id_gasit(const Poza& p) {
  auto c = cauta(p);
  if (!c) return std::nullopt;
  return c->id;
}

std::string ID(std::uint32_t k) {
  std::string s = test::id_din(k);
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// The picture turned `sferturi` quarter turns clockwise, pixel for pixel.
Poza intoarsa(const Poza& p, int sferturi) {
  Poza o = p;
  for (int k = 0; k < sferturi % 4; ++k) {
    Poza r{o.inaltime, o.latime, test::Octeti(o.pixeli.size())};
    for (std::uint32_t y = 0; y < o.inaltime; ++y)
      for (std::uint32_t x = 0; x < o.latime; ++x)
        r.pixeli[std::size_t{x} * r.latime + (o.inaltime - 1 - y)] =
            o.pixeli[std::size_t{y} * o.latime + x];
    o = std::move(r);
  }
  return o;
}

// A 1000 × 1400 page whose code, in corner `colt`, was printed turned `sferturi`
// quarter turns clockwise and `grade` more (counter-clockwise), as a sheet
// fed the wrong way round, and a little askew, scans.
Poza pagina_cu_cod_intors(const std::string& text, Simbol s, Colt colt, int sferturi,
                          double grade) {
  constexpr std::uint32_t kModul = 4, kMargine = 20;
  const std::uint32_t latura = test::latura_cod(text, s, kModul);
  const std::uint32_t t = latura * 3 / 2 + 8 * kModul;  // room for the code turned
  Poza placa = test::poza_alba(t, t);
  test::deseneaza_cod(placa, text, s, (t - latura) / 2, (t - latura) / 2, kModul);
  if (grade != 0) placa = test::degradeaza(placa, {.grade = grade});
  placa = intoarsa(placa, sferturi);
  Poza p = test::poza_alba(1000, 1400);
  const bool dreapta = colt == Colt::JosDreapta || colt == Colt::SusDreapta;
  const bool jos = colt == Colt::JosDreapta || colt == Colt::JosStanga;
  const std::uint32_t x = dreapta ? p.latime - kMargine - t : kMargine;
  const std::uint32_t y = jos ? p.inaltime - kMargine - t : kMargine;
  for (std::uint32_t r = 0; r < t; ++r)
    std::copy_n(placa.pixeli.begin() + std::ptrdiff_t{r} * t, t,
                p.pixeli.begin() + std::ptrdiff_t(std::size_t(y + r) * p.latime + x));
  return p;
}

TEST(CautareCod, UnCodInFiecareColtSiInMijloc) {
  const std::string text = test::cod("CEREC", 5, 2, 3);
  for (Simbol s : {Simbol::QR, Simbol::DataMatrix})
    for (Colt c :
         {Colt::JosDreapta, Colt::SusStanga, Colt::SusDreapta, Colt::JosStanga, Colt::Centru}) {
      const auto gasit = cauta(pagina_cu({{text, {s, c}}}));
      ASSERT_TRUE(gasit) << "simbol " << int(s) << " colt " << int(c);
      EXPECT_EQ(*gasit, (CodPagina{"CEREC", ID(5), 2, 3}));
    }
}

// Pages are fed upside down or turned: a code turned by quarter turns, and a
// few degrees more, is read in every corner.
TEST(CautareCod, CodIntorsInFiecareColt) {
  const std::string text = test::cod("CEREC", 6, 1, 2);
  for (Simbol s : {Simbol::QR, Simbol::DataMatrix})
    for (Colt c : {Colt::JosDreapta, Colt::SusStanga, Colt::SusDreapta, Colt::JosStanga})
      for (int sferturi : {1, 2, 3})
        for (double grade : {0.0, 8.0, -8.0}) {
          const auto gasit = cauta(pagina_cu_cod_intors(text, s, c, sferturi, grade));
          EXPECT_EQ(gasit, (CodPagina{"CEREC", ID(6), 1, 2}))
              << (s == Simbol::QR ? "QR" : "Data Matrix") << " in corner " << int(c) << ", "
              << 90 * sferturi << " + " << grade << " degrees";
        }
}

TEST(CautareCod, OrdineaRegiunilor) {
  // Two valid codes: the one in the region read first wins.
  const auto qr = [](std::uint32_t k, Colt c) {
    return std::pair{test::cod("EVAL", k, 1, 1), std::pair{Simbol::QR, c}};
  };
  struct Caz {
    const char* nume;
    Poza p;
    std::uint32_t castiga;
  };
  const Caz cazuri[] = {
      {"bottom right before top left", pagina_cu({qr(1, Colt::SusStanga), qr(2, Colt::JosDreapta)}),
       2},
      {"top left before top right", pagina_cu({qr(3, Colt::SusDreapta), qr(4, Colt::SusStanga)}),
       4},
      {"top right before bottom left", pagina_cu({qr(5, Colt::JosStanga), qr(6, Colt::SusDreapta)}),
       6},
      {"a corner before the whole picture",
       pagina_cu({qr(7, Colt::Centru), qr(8, Colt::JosStanga)}), 8},
  };
  for (const auto& c : cazuri) EXPECT_EQ(id_gasit(c.p), ID(c.castiga)) << c.nume;
}

TEST(CautareCod, PrimulTextCititDecideRegiunea) {
  const std::string cod_valid = test::cod("CERE", 9, 1, 2);
  struct Caz {
    const char* nume;
    Poza p;
    bool gasit;
  };
  // A Data Matrix that is not a piece code, and a QR piece code below it.
  // (Beside it, on the same rows, zxing-cpp 1.4 misses the Data Matrix.)
  Poza vecini = test::poza_alba(1000, 1400);
  test::deseneaza_cod(vecini, "nu e un cod", Simbol::DataMatrix, 750, 1140, 4);
  test::deseneaza_cod(vecini, cod_valid, Simbol::QR, 850, 1260, 4);
  // The same pair in the bottom right, and the piece code alone top left.
  Poza apoi_sus = vecini;
  test::deseneaza_cod_la(apoi_sus, cod_valid, Simbol::QR, Colt::SusStanga, 4);
  const Caz cazuri[] = {
      {"other text in the first corner, the code in the next",
       pagina_cu({{"altceva", {Simbol::QR, Colt::JosDreapta}},
                  {cod_valid, {Simbol::QR, Colt::SusStanga}}}),
       true},
      // Data Matrix is read before QR in every region, the whole picture included.
      {"a Data Matrix of other text hides the QR code beside it", vecini, false},
      // Its L is found at any corner of its box.
      {"the same, the page turned 90 degrees", intoarsa(vecini, 1), false},
      {"the same, the page upside down", intoarsa(vecini, 2), false},
      {"the same, the page turned 270 degrees", intoarsa(vecini, 3), false},
      {"a later region still finds the code", apoi_sus, true},
      {"a piece code for an unknown type is no code",
       pagina_cu({{"ZV1-XYZ-" + test::id_din(1) + "-1-1", {Simbol::QR, Colt::JosDreapta}}}), false},
      {"lower case and white space around are accepted",
       pagina_cu(
           {{" \n" + test::cod("cerec", 4, 1, 1) + "\t", {Simbol::DataMatrix, Colt::SusDreapta}}}),
       true},
  };
  for (const auto& c : cazuri) EXPECT_EQ(cauta(c.p).has_value(), c.gasit) << c.nume;
}

TEST(CautareCod, CodIntreDouaRegiuniEGasitInPozaIntreaga) {
  // s = 300: the symbol spans columns 250-400 at the top, whole in no crop.
  for (Simbol s : {Simbol::QR, Simbol::DataMatrix}) {
    Poza p = test::poza_alba(1000, 1000);
    test::deseneaza_cod(p, test::cod("RAPS", 3, 1, 1), s, 250, 40, 5);
    EXPECT_EQ(id_gasit(p), ID(3)) << int(s);
  }
}

TEST(CautareCod, CodInversat) {
  for (Simbol s : {Simbol::QR, Simbol::DataMatrix}) {
    Poza p = pagina_cu({{test::cod("ANAM", 11, 1, 1), {s, Colt::SusStanga}}});
    test::inverseaza(p);
    EXPECT_EQ(id_gasit(p), ID(11)) << int(s);
    const auto crop_text = incearca_cititoarele(p.pixeli, p.latime, p.inaltime, false);
    EXPECT_FALSE(crop_text) << "read without inversion: " << int(s);
  }
}

// Under five blocks of 8 a side there is no neighbourhood to binarise
// against; such a picture with a dark figure in it is still searched safely.
TEST(CautareCod, PozeSubCinciBlocuriPeLatura) {
  struct Caz {
    std::uint32_t latime, inaltime;
  };
  for (const Caz c : {Caz{12, 12}, Caz{20, 20}, Caz{39, 60}, Caz{60, 39}, Caz{7, 45}}) {
    Poza p = test::poza_alba(c.latime, c.inaltime);
    for (std::uint32_t y = c.inaltime / 4; y < c.inaltime * 3 / 4; ++y)
      for (std::uint32_t x = c.latime / 4; x < c.latime * 3 / 4; ++x)
        p.pixeli[std::size_t{y} * c.latime + x] = 0;
    for (bool inversat : {false, true})
      EXPECT_FALSE(incearca_cititoarele(p.pixeli, c.latime, c.inaltime, inversat))
          << c.latime << "x" << c.inaltime;
  }
}

TEST(CautareCod, DecodareaRefuzaPozeMiciSauNepotrivite) {
  // Upper case keeps the QR at 25 modules, which fills 60 × 60 at 2 pixels each.
  const std::string text = "ZV1-DSR-" + ID(2) + "-1-1";
  Poza p = test::poza_alba(60, 60);
  test::deseneaza_cod(p, text, Simbol::QR, 5, 5, 2);
  EXPECT_EQ(decodeaza_cod(p.pixeli, 60, 60), text);
  struct Caz {
    const char* nume;
    std::size_t octeti;
    std::uint32_t latime, inaltime;
  };
  const Caz cazuri[] = {
      {"59 wide", 59 * 60, 59, 60},
      {"59 high", 60 * 59, 60, 59},
      {"one byte short", 60 * 60 - 1, 60, 60},
      {"one byte more", 60 * 60 + 1, 60, 60},
  };
  for (const auto& c : cazuri) {
    std::vector<std::uint8_t> pixeli(p.pixeli.begin(), p.pixeli.end());
    pixeli.resize(c.octeti, 255);
    EXPECT_FALSE(decodeaza_cod(pixeli, c.latime, c.inaltime)) << c.nume;
  }
}

// A symbol as another encoder draws it, `modul` pixels per module, at (x, y).
void deseneaza_libdmtx(Poza& p, const std::string& text, std::uint32_t x, std::uint32_t y,
                       int modul, DmtxSymbolSize marime = DmtxSymbolSquareAuto) {
  DmtxEncode* e = dmtxEncodeCreate();
  ASSERT_NE(e, nullptr);
  dmtxEncodeSetProp(e, DmtxPropModuleSize, modul);
  dmtxEncodeSetProp(e, DmtxPropSizeRequest, marime);
  dmtxEncodeSetProp(e, DmtxPropMarginSize, 2 * modul);
  dmtxEncodeSetProp(e, DmtxPropPixelPacking, DmtxPack8bppK);
  std::string copie = text;
  ASSERT_EQ(dmtxEncodeDataMatrix(e, static_cast<int>(copie.size()),
                                 reinterpret_cast<unsigned char*>(copie.data())),
            DmtxPass);
  const int w = dmtxImageGetProp(e->image, DmtxPropWidth);
  const int h = dmtxImageGetProp(e->image, DmtxPropHeight);
  const bool incape = std::int64_t{x} + w <= p.latime && std::int64_t{y} + h <= p.inaltime;
  for (int r = 0; incape && r < h; ++r)
    for (int c = 0; c < w; ++c)
      p.pixeli[std::size_t(y + r) * p.latime + x + c] = e->image->pxl[r * w + c];
  dmtxEncodeDestroy(&e);
  ASSERT_TRUE(incape) << "a " << w << " x " << h << " symbol drawn at " << x << "," << y;
}

void deseneaza_qrencode(Poza& p, const std::string& text, std::uint32_t x, std::uint32_t y,
                        std::uint32_t modul) {
  std::unique_ptr<QRcode, void (*)(QRcode*)> q(
      QRcode_encodeString8bit(text.c_str(), 0, QR_ECLEVEL_M), QRcode_free);
  ASSERT_NE(q, nullptr);
  const std::uint32_t liniste = 4 * modul, n = static_cast<std::uint32_t>(q->width);
  for (std::uint32_t r = 0; r < n * modul + 2 * liniste; ++r)
    for (std::uint32_t c = 0; c < n * modul + 2 * liniste; ++c) {
      const bool in =
          r >= liniste && c >= liniste && r < liniste + n * modul && c < liniste + n * modul;
      const bool negru = in && (q->data[((r - liniste) / modul) * n + (c - liniste) / modul] & 1);
      p.pixeli[std::size_t(y + r) * p.latime + x + c] = negru ? 0 : 255;
    }
}

// `p` made `f` times smaller, each f × f block of pixels averaged: a code at
// a module size between whole pixels.
Poza micsorata(const Poza& p, std::uint32_t f) {
  Poza o = test::poza_alba(p.latime / f, p.inaltime / f);
  for (std::uint32_t y = 0; y < o.inaltime; ++y)
    for (std::uint32_t x = 0; x < o.latime; ++x) {
      std::uint32_t suma = 0;
      for (std::uint32_t b = 0; b < f; ++b)
        for (std::uint32_t a = 0; a < f; ++a)
          suma += p.pixeli[std::size_t(y * f + b) * p.latime + x * f + a];
      o.pixeli[std::size_t{y} * o.latime + x] =
          static_cast<std::uint8_t>((suma + f * f / 2) / (f * f));
    }
  return o;
}

TEST(CautareCod, SimboluriDeLaAltiCodificatori) {
  struct Caz {
    const char* nume;
    bool dmtx;
    std::uint32_t x, y;
    std::uint32_t k;
    std::uint32_t modul = 4;
    DmtxSymbolSize marime = DmtxSymbolSquareAuto;
    std::uint32_t micsorare = 1;  // drawn this many times larger, then averaged
  };
  const Caz cazuri[] = {
      {"libdmtx, bottom right", true, 820, 1220, 21},
      {"libdmtx, bottom left", true, 30, 1250, 22},
      {"libqrencode, top right", false, 800, 30, 23, 3},
      {"libqrencode, middle", false, 450, 600, 24, 3},
      // The smallest rectangle that holds a piece code: its short side is 32
      // pixels at 2 a module and fewer below, so it is sized by its long side.
      {"libdmtx 16 x 36, 2 pixels a module, top left", true, 40, 40, 25, 2, DmtxSymbol16x36},
      {"libdmtx 16 x 36, 1.75 pixels a module, top right", true, 880, 44, 26, 7, DmtxSymbol16x36,
       4},
      {"libdmtx 16 x 36, 3 pixels a module, bottom right", true, 850, 1300, 27, 3, DmtxSymbol16x36},
  };
  for (const auto& c : cazuri) {
    Poza p = test::poza_alba(1000, 1400);
    const std::string text = test::cod("FMON", c.k, 1, 1);
    if (c.dmtx) {
      Poza placa = test::poza_alba(160 * c.micsorare, 160 * c.micsorare);
      deseneaza_libdmtx(placa, text, 0, 0, static_cast<int>(c.modul), c.marime);
      placa = micsorata(placa, c.micsorare);
      for (std::uint32_t r = 0; r < placa.inaltime; ++r)
        std::copy_n(placa.pixeli.begin() + std::ptrdiff_t{r} * placa.latime,
                    std::min(placa.latime, p.latime - c.x),
                    p.pixeli.begin() + std::ptrdiff_t(std::size_t(c.y + r) * p.latime + c.x));
    } else {
      deseneaza_qrencode(p, text, c.x, c.y, c.modul);
    }
    EXPECT_EQ(id_gasit(p), ID(c.k)) << c.nume;
  }
}

// zxing-cpp 1.4 alone finds a Data Matrix only across the middle row of what
// it is given; the reading layer must find either symbol at any height and
// column, small or large, dark on light or (a negative) light on dark. At 2
// pixels a module, half the places put a module edge inside a cell of the
// half-size map.
TEST(CautareCod, SimbolOriundeInDecupaj) {
  const std::string text = test::cod("CEREC", 5, 2, 3);
  constexpr std::uint32_t kLatura = 744;  // a corner crop of an A4 page at 300 dpi
  for (bool inversat : {false, true})
    for (Simbol s : {Simbol::DataMatrix, Simbol::QR})
      for (std::uint32_t modul : {2u, 3u, 6u, 12u}) {
        const std::uint32_t latura = test::latura_cod(text, s, modul);
        const std::uint32_t margine = 4 * modul;  // the drawn quiet zone stays inside
        const std::uint32_t loc = kLatura - latura - 2 * margine;
        for (std::uint32_t i = 0; i <= 12; ++i) {
          const std::uint32_t y = margine + loc * i / 12;
          const std::uint32_t x = margine + (loc * ((i * 5) % 13)) / 12;
          Poza p = test::poza_alba(kLatura, kLatura);
          test::deseneaza_cod(p, text, s, x, y, modul);
          if (inversat) test::inverseaza(p);
          EXPECT_EQ(incearca_cititoarele(p.pixeli, kLatura, kLatura, inversat), text)
              << (s == Simbol::QR ? "QR" : "Data Matrix") << ", module " << modul << " at " << x
              << "," << y << (inversat ? ", inverted" : "");
        }
      }
}

// A scan in a narrow grey range (60-230), blurred and noisy: one global
// threshold reads neither symbol, the local one both, wherever they stand.
TEST(CautareCod, ScanareSlabaCuContrastMic) {
  struct Caz {
    Simbol s;
    Colt c;
    double neclaritate, zgomot;
  };
  const Caz cazuri[] = {
      {Simbol::QR, Colt::JosDreapta, 1.0, 10},
      {Simbol::DataMatrix, Colt::JosDreapta, 1.0, 10},
      {Simbol::QR, Colt::Centru, 1.2, 8},
      {Simbol::DataMatrix, Colt::SusStanga, 1.2, 8},
  };
  for (const auto& c : cazuri) {
    const std::string text = test::cod("CEREC", 31, 1, 1);
    Poza curata = test::poza_alba(1000, 1400);
    test::deseneaza_cod_la(curata, text, c.s, c.c, 4, 60);
    const Poza p = test::degradeaza(
        curata,
        {.neclaritate = c.neclaritate, .negru = 60, .alb = 230, .zgomot = c.zgomot, .samanta = 7});
    EXPECT_EQ(id_gasit(p), ID(31)) << int(c.s) << " at " << int(c.c);
    ZXing::DecodeHints global;
    global.setTryHarder(true);
    global.setBinarizer(ZXing::Binarizer::GlobalHistogram);
    EXPECT_FALSE(ZXing::ReadBarcode({p.pixeli.data(), 1000, 1400, ZXing::ImageFormat::Lum}, global)
                     .isValid())
        << "the fixture no longer shows what a global threshold misses: " << int(c.s);
  }
}

// Strokes like printed glyphs around the symbol, outside its quiet zone.
void text_in_jur(Poza& p, std::uint32_t x0, std::uint32_t y0, std::uint32_t x1, std::uint32_t y1,
                 std::uint32_t samanta) {
  std::mt19937 r(samanta);
  for (std::uint32_t y = 8; y + 24 < p.inaltime; y += 36)
    for (std::uint32_t x = 8; x + 16 < p.latime; x += 18 + r() % 12) {
      if (x + 16 > x0 && x < x1 && y + 24 > y0 && y < y1) continue;
      for (int t = 0; t < 3; ++t) {
        const bool vertical = r() % 2;
        const std::uint32_t a = r() % 13;
        for (std::uint32_t i = 0; i < (vertical ? 24u : 16u); ++i)
          for (std::uint32_t g = 0; g < 3; ++g)
            p.pixeli[std::size_t(vertical ? y + i : y + a + g) * p.latime +
                     (vertical ? x + a + g : x + i)] = 40;
      }
    }
}

// Whether zxing-cpp alone (try-harder, QR and Data Matrix) reads a grey picture.
bool zxing_citeste(const std::uint8_t* pixeli, std::uint32_t latime, std::uint32_t inaltime) {
  ZXing::DecodeHints h;
  h.setTryHarder(true);
  h.setFormats(ZXing::BarcodeFormat::QRCode | ZXing::BarcodeFormat::DataMatrix);
  return ZXing::ReadBarcode({pixeli, int(latime), int(inaltime), ZXing::ImageFormat::Lum}, h)
      .isValid();
}

// A square of side `latura` at (x, y) of a picture `poza` pixels a side,
// and the square that holds it once the picture is turned `grade` about its
// centre as `degradeaza` turns it.
struct Asezare {
  std::uint32_t x, y;             // where it is drawn
  std::uint32_t rx, ry, rlatura;  // where it lies turned
};
// The square is moved towards the centre until it lies, turned, inside the
// picture (past the picture's edge a turned symbol loses its quiet zone), or
// to the centre when it is too large for that.
Asezare asezare_rotita(std::uint32_t x, std::uint32_t y, std::uint32_t latura, std::uint32_t poza,
                       double grade) {
  const double a = grade * std::numbers::pi / 180, c = std::cos(a), s = std::sin(a);
  const double centru = poza / 2.0, ox = x + latura / 2.0 - centru, oy = y + latura / 2.0 - centru;
  const auto l =
      std::min(poza, static_cast<std::uint32_t>(std::ceil(latura * (std::abs(c) + std::abs(s)))));
  const double nx = c * ox + s * oy, ny = -s * ox + c * oy;
  const double departe = std::max(std::abs(nx), std::abs(ny)), loc = (poza - l) / 2.0;
  const double f = departe > loc ? loc / departe : 1;
  auto la = [&](double mijloc, double jumatate) {
    return static_cast<std::uint32_t>(std::lround(centru + mijloc * f - jumatate));
  };
  return {la(ox, latura / 2.0), la(oy, latura / 2.0), la(nx, l / 2.0), la(ny, l / 2.0), l};
}

// The quick look that skips regions must never cost a code the reader
// itself finds: wherever zxing-cpp reads a QR symbol in the whole picture, or
// a Data Matrix in a box of it alone (its detector misses one off the middle
// row), the search finds it, with text around it, turned, blurred, noisy,
// faint (down to a contrast of 35), inverted, at any module size and place,
// either symbol turned any way. Inverted comes two ways: the whole scan (a
// negative), and a light-on-dark label on a white page whose dark band around
// the symbol is one or two modules wide.
TEST(CautareCod, CautareaRapidaNuPierdeCoduri) {
  const std::string text = test::cod("CERE", 41, 1, 1);
  const Degradare scanari[] = {
      {},
      {.grade = 3},
      {.grade = -2},
      {.grade = 6},
      {.grade = -8, .neclaritate = 0.7, .zgomot = 5},
      {.grade = 10},
      {.grade = -15, .negru = 60, .alb = 230},
      {.neclaritate = 1.0, .zgomot = 8},
      {.neclaritate = 0.8, .negru = 60, .alb = 230, .zgomot = 6},
      {.negru = 185, .alb = 225},
      {.negru = 190, .alb = 225, .zgomot = 4},
      {.grade = 30},
      {.grade = -45, .neclaritate = 0.6},
  };
  enum class Tipar { Normal, Negativ, Eticheta1, Eticheta2 };
  constexpr std::uint32_t kLatura = 640;
  for (Simbol s : {Simbol::QR, Simbol::DataMatrix})
    for (std::uint32_t modul : {2u, 3u, 5u, 10u, 14u})
      for (std::size_t k = 0; k < std::size(scanari); ++k)
        for (Tipar tipar : {Tipar::Normal, Tipar::Negativ, Tipar::Eticheta1, Tipar::Eticheta2}) {
          const bool inversat = tipar != Tipar::Normal;
          // Under 5 pixels a module a band of one or two modules closes at
          // the map's half size, and the label's light figures join the paper
          // around it: such labels are not always found.
          if (inversat && tipar != Tipar::Negativ && modul < 5) continue;
          const std::uint32_t latura = test::latura_cod(text, s, modul), liniste = 4 * modul;
          const std::uint32_t loc = kLatura - latura - 2 * liniste;
          const std::uint32_t i = static_cast<std::uint32_t>(k * 2 + inversat + modul);
          const auto [x0, y0, bx, by, bl] =
              asezare_rotita(loc * (i % 5) / 4, loc * ((i * 3) % 7) / 6, latura + 2 * liniste,
                             kLatura, scanari[k].grade);
          const std::uint32_t x = x0 + liniste, y = y0 + liniste;
          Poza p = test::poza_alba(kLatura, kLatura);
          text_in_jur(p, x - liniste, y - liniste, x + latura + liniste, y + latura + liniste, i);
          test::deseneaza_cod(p, text, s, x, y, modul);
          if (tipar == Tipar::Eticheta1 || tipar == Tipar::Eticheta2) {
            const std::uint32_t banda = (tipar == Tipar::Eticheta1 ? 1 : 2) * modul;
            for (std::uint32_t r = y - banda; r < y + latura + banda; ++r)
              for (std::uint32_t c = x - banda; c < x + latura + banda; ++c) {
                auto& v = p.pixeli[std::size_t{r} * kLatura + c];
                v = static_cast<std::uint8_t>(255 - v);
              }
          }
          Degradare d = scanari[k];
          d.samanta = i;
          p = test::degradeaza(p, d);
          // The references read the symbol dark on light: the scan as printed,
          // or a label's scan inverted. The search is given the negative or
          // the label as it is and must find the symbol in its inverted reading.
          Poza referinta = p;
          if (tipar == Tipar::Eticheta1 || tipar == Tipar::Eticheta2) test::inverseaza(referinta);
          // The reference for Data Matrix: the symbol alone, the box that holds
          // it and its quiet zone as turned cut out of the scan.
          std::vector<std::uint8_t> singur(std::size_t{bl} * bl);
          for (std::uint32_t r = 0; r < bl; ++r)
            std::copy_n(
                referinta.pixeli.begin() + std::ptrdiff_t(std::size_t(by + r) * kLatura + bx), bl,
                singur.begin() + std::ptrdiff_t(std::size_t{r} * bl));
          const bool citit = s == Simbol::QR
                                 ? zxing_citeste(referinta.pixeli.data(), kLatura, kLatura)
                                 : zxing_citeste(singur.data(), bl, bl);
          if (tipar == Tipar::Negativ) test::inverseaza(p);
          const std::string caz =
              fmt::format("{} module {} scan {} print {} at {},{}",
                          s == Simbol::QR ? "QR" : "Data Matrix", modul, k, int(tipar), x, y);
          if (k == 0 && !inversat) {
            EXPECT_TRUE(citit) << "reference misses a clean symbol: " << caz;
          }
          if (citit) {
            EXPECT_EQ(id_gasit(p), ID(41)) << caz;
          }
        }
}

// Whether the local binarisation leaves a blurred, faint symbol readable
// depends on where it falls on the grid of 8 × 8 blocks. The search must
// binarise what it reads as the whole picture's reading does, so it reads
// every placement that reading reads (a part binarised on a grid of its own
// lost most of these).
TEST(CautareCod, OriundeCadeSimbolulPeGrilaBlocurilor) {
  struct Caz {
    Simbol s;
    std::uint32_t modul;
    Degradare scanare;
  };
  const Caz cazuri[] = {
      {Simbol::DataMatrix, 6, {.neclaritate = 0.74, .negru = 119, .alb = 198}},
      {Simbol::DataMatrix, 4, {.neclaritate = 0.7, .negru = 119, .alb = 200}},
      {Simbol::QR, 3, {.neclaritate = 1.19, .negru = 112, .alb = 254}},
  };
  constexpr std::uint32_t kLatura = 640;
  const std::string text = test::cod("CERE", 41, 1, 1);
  for (const Caz& c : cazuri) {
    const std::uint32_t colt = (kLatura - test::latura_cod(text, c.s, c.modul)) / 2;
    int citite = 0;
    for (std::uint32_t dy = 0; dy < 8; dy += 2)
      for (std::uint32_t dx = 0; dx < 8; dx += 2) {
        Poza p = test::poza_alba(kLatura, kLatura);
        test::deseneaza_cod(p, text, c.s, colt + dx, colt + dy, c.modul);
        p = test::degradeaza(p, c.scanare);
        if (!zxing_citeste(p.pixeli.data(), kLatura, kLatura)) continue;
        ++citite;
        EXPECT_EQ(id_gasit(p), ID(41)) << (c.s == Simbol::QR ? "QR" : "Data Matrix") << " module "
                                       << c.modul << " moved " << dx << "," << dy;
      }
    EXPECT_GT(citite, 0) << "the reference reads no placement of module " << c.modul;
  }
}

// A faint Data Matrix of 2 pixels a module, turned: its modules are one cell
// of the half-size map, and along a slanted edge neighbouring modules' cells
// touch only at their corners. Its L is one figure only if figures join
// across corners.
TEST(CautareCod, ModulDeDoiPixeliRotit) {
  const std::string text = test::cod("CERE", 41, 1, 1);
  constexpr std::uint32_t kLatura = 400;
  for (double grade : {22.5, 30.0, 45.0}) {
    int citite = 0;
    for (std::uint32_t i = 0; i < 8; ++i) {
      const std::uint32_t latura = test::latura_cod(text, Simbol::DataMatrix, 2);
      Poza p = test::poza_alba(kLatura, kLatura);
      test::deseneaza_cod(p, text, Simbol::DataMatrix, (kLatura - latura) / 2 + i % 4,
                          (kLatura - latura) / 2 + i / 4, 2);
      p = test::degradeaza(p, {.grade = grade + i * 0.13, .negru = 110, .alb = 210});
      if (!zxing_citeste(p.pixeli.data(), kLatura, kLatura)) continue;
      ++citite;
      EXPECT_EQ(id_gasit(p), ID(41)) << grade << " degrees, placement " << i;
    }
    EXPECT_GT(citite, 0) << "the reference reads no placement at " << grade << " degrees";
  }
}

// The plain reading a search without a quick map makes: each corner crop,
// then the whole picture, each read by zxing-cpp with one global threshold
// as Data Matrix, QR, and both on inverted grey; whether any gives a text.
bool citire_simpla(const Poza& p) {
  auto citeste = [](const std::uint8_t* pixeli, std::uint32_t latime, std::uint32_t inaltime,
                    std::size_t pas) {
    if (latime < 60 || inaltime < 60) return false;
    std::vector<std::uint8_t> copie(std::size_t{latime} * inaltime);
    for (bool inversat : {false, true}) {
      for (std::uint32_t y = 0; y < inaltime; ++y)
        for (std::uint32_t x = 0; x < latime; ++x) {
          const std::uint8_t v = pixeli[y * pas + x];
          copie[std::size_t{y} * latime + x] = inversat ? 255 - v : v;
        }
      for (auto format : {ZXing::BarcodeFormat::DataMatrix, ZXing::BarcodeFormat::QRCode}) {
        ZXing::DecodeHints h;
        h.setTryHarder(true);
        h.setBinarizer(ZXing::Binarizer::GlobalHistogram);
        h.setFormats(format);
        if (ZXing::ReadBarcode({copie.data(), int(latime), int(inaltime), ZXing::ImageFormat::Lum},
                               h)
                .isValid())
          return true;
      }
    }
    return false;
  };
  for (const Decupaj& d : decupajele(p.latime, p.inaltime))
    if (citeste(p.pixeli.data() + std::size_t{d.rand} * p.latime + d.coloana, d.latura, d.latura,
                p.latime))
      return true;
  return citeste(p.pixeli.data(), p.latime, p.inaltime, p.latime);
}

// A Data Matrix turned 6 to 10 degrees, on a page with text: the search reads
// it wherever the plain reading does.
TEST(CautareCod, DataMatrixRotitCaCitireaSimpla) {
  const std::string text = test::cod("CERE", 41, 1, 1);
  constexpr std::uint32_t kLatura = 640;
  for (double grade : {6.0, 7.0, 8.0, -10.0}) {
    int citite = 0;
    for (std::uint32_t modul : {3u, 4u, 6u})
      for (std::uint32_t i = 0; i < 3; ++i) {
        const std::uint32_t latura = test::latura_cod(text, Simbol::DataMatrix, modul);
        const std::uint32_t liniste = 4 * modul, loc = kLatura - latura - 2 * liniste;
        const auto [x0, y0, bx, by, bl] = asezare_rotita(loc * i / 2, loc * ((i + 1) % 3) / 2,
                                                         latura + 2 * liniste, kLatura, grade);
        const std::uint32_t x = x0 + liniste, y = y0 + liniste;
        Poza p = test::poza_alba(kLatura, kLatura);
        text_in_jur(p, x - liniste, y - liniste, x + latura + liniste, y + latura + liniste, i);
        test::deseneaza_cod(p, text, Simbol::DataMatrix, x, y, modul);
        p = test::degradeaza(p, {.grade = grade, .samanta = i});
        if (!citire_simpla(p)) continue;
        ++citite;
        EXPECT_EQ(id_gasit(p), ID(41))
            << grade << " degrees, module " << modul << " at " << x << "," << y;
      }
    EXPECT_GT(citite, 0) << "the plain reading reads no placement at " << grade << " degrees";
  }
}

}  // namespace
}  // namespace ziri::teanc
