// Group 4 decoding against libtiff's encoder: random bilevel pictures go
// through libtiff's T.6 encoder and must come back pixel for pixel.
#include "teanc/g4.h"

#include <gtest/gtest.h>
#include <tiffio.h>

#include <random>
#include <string>
#include <vector>

#include "comun.h"

namespace ziri::teanc {
namespace {

using Octeti = std::vector<std::uint8_t>;

// 255 white, 0 black, latime × inaltime.
struct Bilevel {
  std::uint32_t latime, inaltime;
  Octeti pixeli;
};

// T.6 data of `p` as libtiff's encoder writes it: one strip ending in EOFB.
Octeti codeaza_libtiff(const Bilevel& p) {
  return test::g4(test::Poza{p.latime, p.inaltime, p.pixeli});
}

enum class Fel { Zgomot, Rulaje, Alb, Negru, Dungi };

Bilevel genereaza(std::uint32_t latime, std::uint32_t inaltime, Fel fel, std::mt19937& rng) {
  Bilevel p{latime, inaltime, Octeti(std::size_t{latime} * inaltime, 255)};
  std::uniform_int_distribution<int> ban(0, 1);
  for (std::uint32_t y = 0; y < inaltime; ++y) {
    std::uint8_t* r = &p.pixeli[std::size_t{y} * latime];
    switch (fel) {
      case Fel::Zgomot:
        for (std::uint32_t x = 0; x < latime; ++x) r[x] = ban(rng) ? 0 : 255;
        break;
      case Fel::Rulaje: {  // runs of every length class, up to the whole line
        std::uint8_t v = ban(rng) ? 0 : 255;
        for (std::uint32_t x = 0; x < latime;) {
          const int clasa = std::uniform_int_distribution<int>(0, 3)(rng);
          const std::uint32_t maxim = clasa == 0 ? 4 : clasa == 1 ? 64 : clasa == 2 ? 600 : latime;
          const std::uint32_t n = std::uniform_int_distribution<std::uint32_t>(1, maxim)(rng);
          for (std::uint32_t i = 0; i < n && x < latime; ++i) r[x++] = v;
          v = 255 - v;
        }
        break;
      }
      case Fel::Alb:
        break;
      case Fel::Negru:
        std::fill(r, r + latime, 0);
        break;
      case Fel::Dungi:  // a shape that drifts a pixel or more per line: vertical modes
        for (std::uint32_t x = 0; x < latime; ++x) r[x] = ((x + y * (y % 4)) / 5) % 2 ? 0 : 255;
        break;
    }
  }
  return p;
}

TEST(G4, InapoiLaFelCaLibtiff) {
  std::mt19937 rng(6);
  const std::uint32_t latimi[] = {1, 7, 8, 9, 803, 1728, 5000};
  const Fel feluri[] = {Fel::Zgomot, Fel::Rulaje, Fel::Alb, Fel::Negru, Fel::Dungi};
  for (std::uint32_t latime : latimi)
    for (Fel fel : feluri) {
      const std::uint32_t inaltime = latime > 1000 ? 12 : 40;
      const Bilevel p = genereaza(latime, inaltime, fel, rng);
      const Octeti date = codeaza_libtiff(p);
      ASSERT_FALSE(date.empty());
      Octeti iesire;
      iesire.reserve(p.pixeli.size());
      ASSERT_TRUE(decodeaza_g4(date, latime, inaltime, iesire))
          << "latime " << latime << " fel " << static_cast<int>(fel);
      EXPECT_EQ(iesire, p.pixeli) << "latime " << latime << " fel " << static_cast<int>(fel);
    }
}

TEST(G4, SfarsitDeBlocUmpleCuAlb) {
  std::mt19937 rng(7);
  const Bilevel p = genereaza(120, 10, Fel::Rulaje, rng);
  const Octeti date = codeaza_libtiff(p);
  Octeti iesire;
  ASSERT_TRUE(decodeaza_g4(date, 120, 50, iesire));
  ASSERT_EQ(iesire.size(), 120u * 50);
  EXPECT_TRUE(std::equal(p.pixeli.begin(), p.pixeli.end(), iesire.begin()));
  EXPECT_TRUE(std::all_of(iesire.begin() + 1200, iesire.end(), [](auto v) { return v == 255; }));
}

TEST(G4, Refuzuri) {
  std::mt19937 rng(8);
  const Bilevel p = genereaza(120, 10, Fel::Rulaje, rng);
  const Octeti complet = codeaza_libtiff(p);
  // The end-of-block code takes the last three bytes (two 12-bit codes, padded).
  const Octeti fara_eofb(complet.begin(), complet.end() - 3);
  const Octeti jumatate(complet.begin(), complet.begin() + complet.size() / 2);
  struct Caz {
    const char* nume;
    Octeti date;
    std::uint32_t inaltime;
  };
  const Caz cazuri[] = {
      {"cut before the end-of-block code, lines missing", fara_eofb, 50},
      {"cut in the middle", jumatate, 10},
      {"no data", {}, 1},
      {"extension (uncompressed) mode", {0x02, 0x00, 0x00, 0x00}, 1},  // 0000001 0...
      {"end-of-line inside a line", {0x20, 0x00, 0x10, 0x00}, 1},      // H, then EOL bits
      {"a lone end-of-line code", {0x00, 0x10, 0xFF, 0xFF}, 1},
  };
  for (const auto& c : cazuri) {
    Octeti iesire;
    EXPECT_FALSE(decodeaza_g4(c.date, 120, c.inaltime, iesire)) << c.nume;
    EXPECT_LE(iesire.size(), 120u * c.inaltime) << c.nume;
  }
}

TEST(G4, ToateLiniileFaraSfarsitDeBloc) {
  // After `inaltime` lines the decoder stops; what follows is not read.
  std::mt19937 rng(9);
  const Bilevel p = genereaza(200, 20, Fel::Zgomot, rng);
  Octeti date = codeaza_libtiff(p);
  date.resize(date.size() - 3);
  date.push_back(0x00);  // no longer an end-of-block code
  Octeti iesire;
  ASSERT_TRUE(decodeaza_g4(date, 200, 20, iesire));
  EXPECT_EQ(iesire, p.pixeli);
}

// Group 3 as libtiff writes it (an end-of-line code before every line, the
// 2D tag bit after it, fill bits so the code ends on a byte) decodes back
// pixel for pixel under the parameters a PDF gives it.
TEST(Fax, Group3CaLibtiff) {
  struct Coding {
    const char* nume;
    std::uint32_t optiuni;
    ParametriFax parametri;
  };
  const Coding codari[] = {
      {"1D", 0, {0, false}},
      {"1D, fill bits, byte-aligned", GROUP3OPT_FILLBITS, {0, true}},
      {"2D", GROUP3OPT_2DENCODING, {4, false}},
      {"2D, fill bits, byte-aligned", GROUP3OPT_2DENCODING | GROUP3OPT_FILLBITS, {2, true}},
  };
  std::mt19937 rng(10);
  const std::uint32_t latimi[] = {1, 9, 803, 1728, 5000};
  const Fel feluri[] = {Fel::Zgomot, Fel::Rulaje, Fel::Alb, Fel::Negru, Fel::Dungi};
  for (const auto& c : codari)
    for (std::uint32_t latime : latimi)
      for (Fel fel : feluri) {
        const std::uint32_t inaltime = latime > 1000 ? 12 : 40;
        const Bilevel p = genereaza(latime, inaltime, fel, rng);
        const Octeti date = test::fax_libtiff(test::Poza{p.latime, p.inaltime, p.pixeli},
                                              COMPRESSION_CCITTFAX3, c.optiuni);
        Octeti iesire;
        ASSERT_TRUE(decodeaza_fax(date, latime, inaltime, c.parametri, iesire))
            << c.nume << ", latime " << latime << " fel " << static_cast<int>(fel);
        EXPECT_EQ(iesire, p.pixeli)
            << c.nume << ", latime " << latime << " fel " << static_cast<int>(fel);
      }
}

TEST(Fax, Group3Refuzuri) {
  std::mt19937 rng(11);
  const Bilevel p = genereaza(120, 10, Fel::Rulaje, rng);
  const Octeti d1 =
      test::fax_libtiff(test::Poza{p.latime, p.inaltime, p.pixeli}, COMPRESSION_CCITTFAX3, 0);
  const Octeti jumatate(d1.begin(), d1.begin() + d1.size() / 2);
  struct Caz {
    const char* nume;
    Octeti date;
    std::uint32_t latime;
    ParametriFax parametri;
  };
  const Caz cazuri[] = {
      {"lines longer than the width", d1, 100, {0, false}},
      {"lines shorter than the width", d1, 140, {0, false}},
      {"cut in the middle", jumatate, 120, {0, false}},
      {"Group 4 data read as Group 3", codeaza_libtiff(p), 120, {0, false}},
      {"one-dimensional lines read as mixed", d1, 120, {2, false}},
  };
  for (const auto& c : cazuri) {
    Octeti iesire;
    EXPECT_FALSE(decodeaza_fax(c.date, c.latime, 10, c.parametri, iesire)) << c.nume;
    EXPECT_LE(iesire.size(), std::size_t{c.latime} * 10) << c.nume;
  }
}

// Two end-of-line codes in a row (the return to control) end the picture:
// the lines still missing are white.
TEST(Fax, IntoarcereaLaControlUmpleCuAlb) {
  std::mt19937 rng(12);
  const Bilevel p = genereaza(120, 10, Fel::Rulaje, rng);
  Octeti date = test::fax_libtiff(test::Poza{p.latime, p.inaltime, p.pixeli}, COMPRESSION_CCITTFAX3,
                                  GROUP3OPT_2DENCODING);
  // libtiff leaves the return to control out of a strip: six end-of-line
  // codes, each with its tag bit, after the last byte's padding.
  std::string biti;
  for (int i = 0; i < 6; ++i) biti += "0000000000011";
  biti.resize((biti.size() + 7) / 8 * 8, '0');
  for (std::size_t i = 0; i < biti.size(); i += 8)
    date.push_back(static_cast<std::uint8_t>(std::stoi(biti.substr(i, 8), nullptr, 2)));
  Octeti iesire;
  ASSERT_TRUE(decodeaza_fax(date, 120, 30, ParametriFax{4, false}, iesire));
  ASSERT_EQ(iesire.size(), 120u * 30);
  EXPECT_TRUE(std::equal(p.pixeli.begin(), p.pixeli.end(), iesire.begin()));
  EXPECT_TRUE(std::all_of(iesire.begin() + 1200, iesire.end(), [](auto v) { return v == 255; }));
}

}  // namespace
}  // namespace ziri::teanc
