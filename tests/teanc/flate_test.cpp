// Flate images decoded without qpdf: the predictors undone here against
// qpdf's own decoding of the same stream, the parameters left to qpdf, and
// the limits on what a stream may inflate to.
#include "teanc/flate.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <random>
#include <thread>

#include "comun.h"
#include "pasi.h"
#include "teanc/imagini.h"

namespace ziri::teanc {
namespace {

using test::Octeti;

// The samples qpdf decodes from `stocat` deflated under `parametri`.
Octeti dupa_qpdf(const Octeti& stocat, const std::string& parametri) {
  QPDF q;
  q.setSuppressWarnings(true);
  q.emptyPDF();
  const Octeti z = test::zlib(stocat);
  QPDFObjectHandle s = QPDFObjectHandle::newStream(&q);
  s.replaceStreamData(std::string(z.begin(), z.end()), QPDFObjectHandle::newName("/FlateDecode"),
                      QPDFObjectHandle::parse(parametri));
  auto b = s.getStreamData(qpdf_dl_generalized);
  return Octeti(b->getBuffer(), b->getBuffer() + b->getSize());
}

TEST(Predictor, CaQpdfPeOriceMostre) {
  struct Caz {
    int predictor;
    std::uint32_t biti, culori;
  };
  std::vector<Caz> cazuri;
  for (int predictor : {2, 10, 15})
    for (std::uint32_t biti : {1u, 8u, 16u})
      for (std::uint32_t culori : {1u, 3u}) cazuri.push_back({predictor, biti, culori});
  // 37 columns: rows of 1-bit samples end inside a byte.
  constexpr std::uint32_t kColoane = 37;
  constexpr std::size_t kRanduri = 12;
  std::mt19937 r(7);
  for (const Caz& c : cazuri) {
    const std::string parametri =
        fmt::format("<< /Predictor {} /Colors {} /BitsPerComponent {} /Columns {} >>", c.predictor,
                    c.culori, c.biti, kColoane);
    const auto p = predictorul(QPDFObjectHandle::parse(parametri));
    ASSERT_TRUE(p) << parametri;
    const std::size_t rand = (std::size_t{kColoane} * c.culori * c.biti + 7) / 8;
    ASSERT_EQ(p->octeti_rand(), rand) << parametri;
    const bool png = c.predictor >= 10;
    // PNG: every tag on the first row (predicted from zeros) and on later
    // ones, and a tag qpdf lets pass as stored.
    for (std::size_t primul = 0; primul < (png ? 5 : 1); ++primul) {
      Octeti stocat((rand + png) * kRanduri);
      for (auto& b : stocat) b = static_cast<std::uint8_t>(r());
      if (png)
        for (std::size_t y = 0; y < kRanduri; ++y)
          stocat[y * (rand + 1)] = static_cast<std::uint8_t>(y == 11 ? 7 : (primul + y) % 5);
      const Octeti asteptat = dupa_qpdf(stocat, parametri);
      ASSERT_EQ(asteptat.size(), rand * kRanduri) << parametri;
      Octeti al_meu = stocat;
      desfa_predictorul(*p, al_meu.data(), kRanduri);
      al_meu.resize(rand * kRanduri);
      EXPECT_EQ(al_meu, asteptat) << parametri << ", first row's tag " << primul;
    }
  }
}

TEST(Predictor, ParametriiCititiAiciSauLasatiLuiQpdf) {
  using Fel = Predictor::Fel;
  struct Caz {
    const char* parametri;
    std::optional<Predictor> asteptat;
  };
  const Caz cazuri[] = {
      {"null", Predictor{}},
      {"<< >>", Predictor{}},
      {"<< /Predictor 1 /Columns 5 >>", Predictor{}},
      {"<< /Predictor 12 /Columns 300 >>", Predictor{Fel::Png, 1, 8, 300}},
      {"[<< /Predictor 2 /Colors 3 /Columns 7 /BitsPerComponent 16 >>]",
       Predictor{Fel::Tiff, 3, 16, 7}},
      {"[null]", Predictor{}},
      {"[null null]", std::nullopt},
      {"<< /Predictor 3 /Columns 300 >>", std::nullopt},
      {"<< /Predictor 16 /Columns 300 >>", std::nullopt},
      {"<< /Predictor 12 >>", std::nullopt},  // qpdf's /Columns is 0
      {"<< /Predictor 12 /Columns 300 /BitsPerComponent 3 >>", std::nullopt},
      {"<< /Predictor 12 /Columns 300 /BitsPerComponent 32 >>", std::nullopt},
      {"<< /Predictor 12 /Columns 300 /Colors 0 >>", std::nullopt},
      {"<< /Predictor 12 /Columns 300.5 >>", std::nullopt},
      {"<< /Predictor /Png /Columns 300 >>", std::nullopt},
      {"<< /Predictor 1 /Colors (3) >>", std::nullopt},
      {"<< /Predictor 15 /Colors 4 /BitsPerComponent 16 /Columns 100000000 >>", std::nullopt},
      {"<< /Predictor 15 /Colors 1 /BitsPerComponent 8 /Columns 16777216 >>",
       Predictor{Fel::Png, 1, 8, 16777216}},
      {"<< /Predictor 15 /Colors 1 /BitsPerComponent 8 /Columns 16777217 >>", std::nullopt},
      {"/FlateDecode", std::nullopt},
  };
  for (const Caz& c : cazuri) {
    const auto p = predictorul(QPDFObjectHandle::parse(c.parametri));
    ASSERT_EQ(p.has_value(), c.asteptat.has_value()) << c.parametri;
    if (!p) continue;
    EXPECT_EQ(
        std::tuple(p->fel, p->culori, p->biti, p->coloane),
        std::tuple(c.asteptat->fel, c.asteptat->culori, c.asteptat->biti, c.asteptat->coloane))
        << c.parametri;
  }
}

std::shared_ptr<const std::string> flux(const Octeti& o) {
  return std::make_shared<const std::string>(o.begin(), o.end());
}

ImaginePagina flate(std::uint32_t latime, std::uint32_t inaltime, const std::string& spatiu,
                    std::int64_t biti, const std::string& parametri, const Octeti& date) {
  ImaginePagina im;
  im.latime = latime;
  im.inaltime = inaltime;
  im.biti_componenta = biti;
  im.spatiu_culoare = spatiu;
  im.filtre = {"FlateDecode"};
  im.parametri = parametri;
  im.date_flux = flux(date);
  return im;
}

// zlib data whose Adler-32 is wrong, or cut off.
Octeti fara_ultimii(Octeti o, std::size_t n) {
  o.resize(o.size() - n);
  return o;
}
Octeti suma_gresita(Octeti o) {
  o.back() ^= 1;
  return o;
}

// What a Flate stream may inflate to: exactly the picture's rows, more (the
// rest is ignored, up to the cap), never less, and never past the cap.
TEST(PozaGriFlate, MarimiSiLimite) {
  std::mt19937 r(3);
  Octeti gri(120 * 80), rgb(3 * 120 * 80);
  for (auto& b : gri) b = static_cast<std::uint8_t>(r());
  for (std::size_t i = 0; i < gri.size(); ++i)
    for (int k = 0; k < 3; ++k) rgb[3 * i + k] = gri[i];
  Octeti lung = gri;
  lung.insert(lung.end(), 5000, 9);
  Octeti stricat = test::zlib(gri);
  stricat[2] |= 0x06;  // the first block's type: 3, reserved
  Octeti antet = test::zlib(gri);
  antet[1] ^= 1;  // the header's check bits
  const std::string png = "<< /Predictor 15 /Columns 120 >>",
                    tiff = "<< /Predictor 2 /Columns 120 >>";
  const std::string png_rgb = "<< /Predictor 15 /Colors 3 /Columns 120 >>";

  struct Caz {
    const char* nume;
    std::string spatiu, parametri;
    Octeti date;
    bool poza;
    bool aceleasi_mostre = true;
  };
  const Caz cazuri[] = {
      {"exactly the rows", "DeviceGray", "", test::zlib(gri), true},
      {"PNG rows", "DeviceGray", png, test::zlib(test::png_predictor(gri, 120, 1)), true},
      {"TIFF rows", "DeviceGray", tiff, test::zlib(test::tiff_predictor(gri, 120, 1)), true},
      {"PNG RGB rows", "DeviceRGB", png_rgb, test::zlib(test::png_predictor(rgb, 120, 3)), true},
      {"more than the rows: the rest is ignored", "DeviceGray", "", test::zlib(lung), true},
      {"more than the PNG rows", "DeviceGray", png, test::zlib([&] {
         Octeti o = test::png_predictor(gri, 120, 1);
         o.insert(o.end(), 121, 0);
         return o;
       }()),
       true},
      {"a byte short", "DeviceGray", "", test::zlib(fara_ultimii(gri, 1)), false},
      {"a byte short of the PNG rows", "DeviceGray", png,
       test::zlib(fara_ultimii(test::png_predictor(gri, 120, 1), 1)), false},
      {"a byte short of the TIFF rows", "DeviceGray", tiff,
       test::zlib(fara_ultimii(test::tiff_predictor(gri, 120, 1), 1)), false},
      {"a wrong Adler-32 is let pass", "DeviceGray", "", suma_gresita(test::zlib(gri)), true},
      {"cut inside the Adler-32", "DeviceGray", "", fara_ultimii(test::zlib(gri), 1), false},
      {"cut inside the data", "DeviceGray", "", fara_ultimii(test::zlib(gri), 40), false},
      {"damaged data", "DeviceGray", "", stricat, false},
      {"a damaged header", "DeviceGray", "", antet, false},
      {"a raw deflate stream without the zlib header", "DeviceGray", "",
       Octeti(antet.begin() + 2, antet.end()), false},
      {"empty", "DeviceGray", "", {}, false},
      {"PNG rows under a TIFF predictor give other samples", "DeviceGray", tiff,
       test::zlib(test::png_predictor(gri, 120, 1)), true, false},
  };
  for (const Caz& c : cazuri) {
    const auto poza = poza_gri(flate(120, 80, c.spatiu, 8, c.parametri, c.date));
    ASSERT_EQ(poza.has_value(), c.poza) << c.nume;
    // The samples' buffer is given back once the picture is made.
    EXPECT_EQ(pixeli_in_lucru(), poza ? 120u * 80 : 0) << c.nume;
    if (poza && c.aceleasi_mostre) EXPECT_TRUE(std::ranges::equal(poza->pixeli, gri)) << c.nume;
  }
  EXPECT_EQ(pixeli_in_lucru(), 0u);
}

// Predictor rows of gigabytes are refused before any of the picture's memory
// is reserved: with the whole budget held elsewhere, the call does not wait.
TEST(PozaGriFlate, PredictorUriasRefuzatInainteDeRezervare) {
  std::mutex m;
  std::condition_variable cv;
  bool luat = false, gata = false;
  std::atomic<bool> dat_inapoi{false};
  std::thread tine([&] {
    DetinatorPixeli altul;
    RezervarePixeli tot = RezervarePixeli::ia(kPixeliInLucru, altul);
    std::unique_lock l(m);
    luat = true;
    cv.notify_all();
    // A call that waited on the budget would stay blocked: it is let go after
    // a while so that the test fails instead of hanging.
    cv.wait_for(l, std::chrono::seconds(30), [&] { return gata; });
    dat_inapoi = true;
  });
  {
    std::unique_lock l(m);
    cv.wait(l, [&] { return luat; });
  }
  const Octeti mostre(4 * 2 * 1000, 0);
  for (const char* parametri :
       {"<< /Predictor 15 /Colors 4 /BitsPerComponent 16 /Columns 100000000 >>",
        "<< /Predictor 2 /Colors 4 /BitsPerComponent 16 /Columns 100000000 >>",
        "[<< /Predictor 12 /Colors 100000000 /BitsPerComponent 8 /Columns 4 >>]"}) {
    EXPECT_FALSE(poza_gri(flate(1000, 60, "DeviceCMYK", 16, parametri, test::zlib(mostre))))
        << parametri;
    EXPECT_FALSE(dat_inapoi) << parametri << ": waited for the budget";
  }
  {
    std::lock_guard l(m);
    gata = true;
  }
  cv.notify_all();
  tine.join();
  EXPECT_EQ(pixeli_in_lucru(), 0u);
}

}  // namespace
}  // namespace ziri::teanc
