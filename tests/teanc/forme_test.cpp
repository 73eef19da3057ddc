#define ZX_USE_UTF8 1
#include "comun/forme.h"

#include <ZXing/ReadBarcode.h>
#include <fmt/format.h>
#include <fmt/ranges.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <qpdf/QPDF.hh>

#include "comun.h"
#include "teanc/listare.h"
#include "teanc/randare.h"
#include "teanc/teanc.h"

namespace ziri::teanc {
namespace {

using namespace test;
namespace fs = std::filesystem;

const std::vector<TeancForma>& formele(std::vector<std::string>& lipsa) {
  static std::vector<std::string> lipsa_o_data;
  static const std::vector<TeancForma> t = teancurile_formelor(lipsa_o_data);
  lipsa = lipsa_o_data;
  return t;
}

// Every storage form reads the code of every page, QR and Data Matrix alike.
TEST(FormeDeStocare, FiecareFelECitit) {
  std::vector<std::string> lipsa;
  const auto& teancuri = formele(lipsa);
  for (const auto& t : teancuri) {
    const auto r = citeste_paginile(t.pdf);
    ASSERT_TRUE(r) << t.nume << ": " << r.error().text();
    ASSERT_EQ(r->size(), t.coduri.size()) << t.nume;
    for (std::size_t i = 0; i < t.coduri.size(); ++i)
      EXPECT_EQ((*r)[i].cod_gasit, interpreteaza_codul(t.coduri[i]))
          << t.nume << ", pagina " << i + 1;
  }
  if (!lipsa.empty()) ZIRI_LIPSESTE_UNEALTA(fmt::format("{}", fmt::join(lipsa, ", ")));
}

// On one worker the same: each page's own renderer, no document shared.
TEST(FormeDeStocare, UnSingurLucrator) {
  std::vector<std::string> lipsa;
  const auto& teancuri = formele(lipsa);
  for (const auto& t : teancuri) {
    const auto toti = citeste_paginile(t.pdf), unul = citeste_paginile(t.pdf, 1);
    ASSERT_TRUE(toti && unul) << t.nume;
    EXPECT_EQ(*toti, *unul) << t.nume;
  }
}

// A damaged strip gives no picture of its own and no wrong code, and the
// other page of the stack is still read.
TEST(FormeDeStocare, FasiaStricataNuStricaVecinii) {
  std::vector<std::string> lipsa;
  const auto& teancuri = formele(lipsa);
  const auto t = std::find_if(teancuri.begin(), teancuri.end(),
                              [](const auto& t) { return t.nume == "8 fâșii Flate"; });
  ASSERT_NE(t, teancuri.end());
  // Streams in file order: page 1's 8 strips and content, then page 2's
  // strips; the 16th is page 2's 7th strip, which the code crosses.
  std::string text(t->pdf.begin(), t->pdf.end());
  std::size_t poz = 0;
  for (int i = 0; i < 16; ++i) poz = text.find(">>\nstream\n", poz) + 10;
  for (std::size_t i = 0; i < 64; ++i) text[poz + i] = static_cast<char>(i * 37);
  const auto r = citeste_paginile(Octeti(text.begin(), text.end()));
  ASSERT_TRUE(r);
  ASSERT_EQ(r->size(), 2u);
  EXPECT_EQ((*r)[0].cod_gasit, interpreteaza_codul(t->coduri[0]));
  if ((*r)[1].cod_gasit) EXPECT_EQ((*r)[1].cod_gasit, interpreteaza_codul(t->coduri[1]));
}

// Only pages whose picture is several images are searched whole: put
// together where they stand side by side, else drawn at the resolution
// their images are shown at (the fixtures' own: 300 dpi for the
// Group 4 strips, 200 for the rest).
TEST(FormeDeStocare, CePaginiSeDeseneaza) {
  std::vector<std::string> lipsa;
  for (const auto& t : formele(lipsa)) {
    QPDF q;
    q.setSuppressWarnings(true);
    q.processMemoryFile("t", reinterpret_cast<const char*>(t.pdf.data()), t.pdf.size());
    const auto pagini = q.getAllPages();
    for (std::size_t i = 0; i < pagini.size(); ++i) {
      FluxuriCitite citite;
      const ListarePagina l = listeaza_pagina(q, pagini[i].getObjGen(), citite);
      ASSERT_TRUE(l.imagini) << t.nume;
      const bool fasii = t.nume.find("fâșii") != std::string::npos;
      EXPECT_EQ(l.de_randat, fasii) << t.nume;
      // Strips are put together unless the content turns them.
      EXPECT_EQ(l.compunere.has_value(), fasii && t.nume.find("întoarse") == std::string::npos)
          << t.nume;
      const double dpi =
          t.nume.find("Group 4, ") != std::string::npos || t.nume.starts_with("55 ") ? 300 : 200;
      EXPECT_NEAR(l.rezolutie, dpi, 1) << t.nume << ", pagina " << i + 1;
    }
  }
}

TEST(Randare, RezolutiaDesenului) {
  struct Caz {
    const char* nume;
    double latime_pt, inaltime_pt, ceruta, asteptata;
  };
  const Caz cazuri[] = {
      {"A4 at 300 dpi", 595, 842, 300, 300},
      {"unknown: the default", 595, 842, 0, kRezolutieImplicita},
      {"below the least", 595, 842, 40, kRezolutieMinima},
      {"above the most", 595, 842, 2400, kRezolutieMaxima},
      {"a box given upside down", -595, -842, 300, 300},
      {"an empty box", 0, 842, 300, 0},
  };
  for (const auto& c : cazuri)
    EXPECT_DOUBLE_EQ(rezolutia_desenului(c.latime_pt, c.inaltime_pt, c.ceruta), c.asteptata)
        << c.nume;
  // A page of 5 × 5 metres: lowered until the picture fits the pixel cap, no further than needed.
  const double r = rezolutia_desenului(14400, 14400, 300);
  const double pixeli = std::pow(14400 * r / 72 + 2, 2);
  EXPECT_LE(pixeli, static_cast<double>(kPixeliMaxim));
  EXPECT_GT(pixeli, 0.95 * static_cast<double>(kPixeliMaxim));
}

struct PaginiDeComparat {
  std::string nume;
  Octeti pdf;
  std::vector<std::string> coduri;  // printed on each page
};

std::string ruleaza_si_citeste(const std::string& comanda) {
  return std::system((comanda + " >/dev/null 2>&1").c_str()) == 0 ? "" : "eșuat: " + comanda;
}

// The naive pipeline: each page drawn at 300 dpi in grey, one zxing-cpp read of it.
std::vector<std::vector<std::string>> citirea_naiva(const Octeti& pdf) {
  std::string sablon = (fs::temp_directory_path() / "teanc-naiv-XXXXXX").string();
  if (!mkdtemp(sablon.data())) throw std::runtime_error("mkdtemp");
  const fs::path dosar(sablon);
  {
    std::ofstream f(dosar / "t.pdf", std::ios::binary);
    f.write(reinterpret_cast<const char*>(pdf.data()), static_cast<std::streamsize>(pdf.size()));
  }
  const std::string eroare = ruleaza_si_citeste(fmt::format(
      "pdftoppm -r 300 -gray '{}' '{}'", (dosar / "t.pdf").string(), (dosar / "p").string()));
  std::vector<fs::path> pagini;
  for (const auto& e : fs::directory_iterator(dosar))
    if (e.path().extension() == ".pgm") pagini.push_back(e.path());
  std::sort(pagini.begin(), pagini.end());  // p-01.pgm, p-02.pgm …: zero-padded
  std::vector<std::vector<std::string>> texte;
  ZXing::DecodeHints h;
  h.setFormats(ZXing::BarcodeFormat::QRCode | ZXing::BarcodeFormat::DataMatrix);
  for (const auto& p : pagini) {
    std::ifstream f(p, std::ios::binary);
    std::string magic;
    int w = 0, hh = 0, maxim = 0;
    f >> magic >> w >> hh >> maxim;
    f.get();
    std::vector<std::uint8_t> pixeli(static_cast<std::size_t>(w) * hh);
    f.read(reinterpret_cast<char*>(pixeli.data()), static_cast<std::streamsize>(pixeli.size()));
    std::vector<std::string> aici;
    for (const auto& r : ZXing::ReadBarcodes({pixeli.data(), w, hh, ZXing::ImageFormat::Lum}, h))
      if (r.isValid()) aici.push_back(r.text());
    texte.push_back(std::move(aici));
  }
  fs::remove_all(dosar);
  if (!eroare.empty()) throw std::runtime_error(eroare);
  return texte;
}

// Every piece code that the naive pipeline reads on a page, the reader reads
// there too; and the reader never reads a code not printed on the page.
TEST(ComparatieCuRandarea, CitesteTotCeCitestePipelineulNaiv) {
  if (!are_unealta("pdftoppm")) ZIRI_LIPSESTE_UNEALTA("pdftoppm (poppler-utils)");
  std::vector<std::string> lipsa;
  std::vector<PaginiDeComparat> toate;
  for (const auto& t : formele(lipsa)) toate.push_back({t.nume, t.pdf, t.coduri});
  {
    std::vector<std::string> descrieri;
    PaginiDeComparat m{"matricea formelor unei imagini", pdf(paginile_matricei(descrieri)), {}};
    for (std::uint32_t i = 1; i <= descrieri.size(); ++i) m.coduri.push_back(cod("CERE", i, 1, 1));
    toate.push_back(std::move(m));
  }
  std::size_t citite_naiv = 0, citite = 0;
  for (const auto& t : toate) {
    const auto r = citeste_paginile(t.pdf);
    ASSERT_TRUE(r) << t.nume;
    const auto naiv = citirea_naiva(t.pdf);
    ASSERT_EQ(naiv.size(), r->size()) << t.nume;
    for (std::size_t i = 0; i < r->size(); ++i) {
      const auto& al_nostru = (*r)[i].cod_gasit;
      if (al_nostru) {
        ++citite;
        EXPECT_EQ(al_nostru, interpreteaza_codul(t.coduri[i])) << t.nume << ", pagina " << i + 1;
      }
      for (const auto& text : naiv[i]) {
        const auto c = interpreteaza_codul(text);
        if (!c) continue;
        ++citite_naiv;
        EXPECT_EQ(al_nostru, c) << t.nume << ", pagina " << i + 1 << ": pipeline-ul citește "
                                << text;
      }
    }
  }
  std::cout << "pipeline-ul naiv: " << citite_naiv << " coduri, cititorul: " << citite << "\n";
  if (!lipsa.empty()) ZIRI_LIPSESTE_UNEALTA(fmt::format("{}", fmt::join(lipsa, ", ")));
}

}  // namespace
}  // namespace ziri::teanc
