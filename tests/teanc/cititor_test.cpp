#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFWriter.hh>
#include <set>

#include "comun.h"
#include "teanc/teanc.h"

namespace ziri::teanc {
namespace {

using namespace test;

std::string eroarea(const std::expected<std::vector<PaginaTeanc>, EroareTeanc>& r) {
  return r ? std::string("(reușit)") : r.error().text();
}

PaginaTest pagina_goala(std::uint32_t w = 700, std::uint32_t h = 1000) {
  return PaginaTest{{imagine(poza_alba(w, h), Forma::Flate)}};
}

CodPagina asteptat(std::uint32_t k, std::uint32_t n, std::uint32_t N) {
  auto c = interpreteaza_codul(cod("CERE", k, n, N));
  return *c;
}

// A stack that opens only with the password "parola".
Octeti cu_parola() {
  const Octeti simplu = pdf({pagina_goala(100, 100)});
  QPDF q;
  q.processMemoryFile("teanc", reinterpret_cast<const char*>(simplu.data()), simplu.size());
  QPDFWriter w(q);
  w.setOutputMemory();
  w.setR6EncryptionParameters("parola", "proprietar", true, true, true, true, true, true,
                              qpdf_r3p_full, true);
  w.write();
  auto b = w.getBufferSharedPointer();
  return Octeti(b->getBuffer(), b->getBuffer() + b->getSize());
}

TEST(CitestePaginile, NuSePoateIncarca) {
  const std::string nu_e_pdf = "Nu pot citi PDF-ul: fișierul nu este un PDF.";
  const std::string deteriorat =
      "Nu pot citi PDF-ul: fișierul este deteriorat și nu poate fi reparat.";
  Octeti fara_cataloage = pdf({pagina_goala(100, 100)});
  const std::string text(fara_cataloage.begin(), fara_cataloage.end());
  // Every object and the trailer gone: only the header is left.
  fara_cataloage.resize(text.find("1 0 obj"));
  const struct {
    const char* nume;
    Octeti octeti;
    std::string eroare;
  } cazuri[] = {
      {"empty", {}, nu_e_pdf},
      {"a text file", Octeti{'n', 'u', ' ', 'e', 's', 't', 'e'}, nu_e_pdf},
      {"a header and garbage", Octeti{'%', 'P', 'D', 'F', '-', '1', '.', '7', '\n', 'x', '!'},
       deteriorat},
      {"a header and no objects", fara_cataloage, deteriorat},
      {"a user password", cu_parola(), "Nu pot citi PDF-ul: fișierul este protejat cu parolă."},
  };
  for (const auto& c : cazuri) EXPECT_EQ(eroarea(citeste_paginile(c.octeti)), c.eroare) << c.nume;
}

// One page stored under every lossless filter qpdf decodes reads the code
// the JPEG page reads.
TEST(CitestePaginile, AceeasiPaginaSubOriceFiltru) {
  auto p = poza_alba(700, 1000);
  deseneaza_cod_la(p, cod("CERE", 9, 1, 1), Simbol::QR, Colt::JosStanga, 4, 20);
  const auto forma = [&](std::string filtru, std::string parametri, Octeti date) {
    ImagineTest im = imagine(p, Forma::Brut);
    im.filtru = std::move(filtru);
    im.parametri = std::move(parametri);
    im.date = std::move(date);
    return PaginaTest{{im}};
  };
  const std::string coloane = "/Columns 700";
  const std::vector<std::pair<const char*, PaginaTest>> forme = {
      {"JPEG", PaginaTest{{imagine(p, Forma::JpegGri)}}},
      {"Flate, predictor 15", forma("/FlateDecode", "<< /Predictor 15 " + coloane + " >>",
                                    zlib(png_predictor(p.pixeli, 700, 1)))},
      {"Flate, predictor 2", forma("/FlateDecode", "<< /Predictor 2 " + coloane + " >>",
                                   zlib(tiff_predictor(p.pixeli, 700, 1)))},
      {"LZW", forma("/LZWDecode", "", lzw(p.pixeli))},
      {"ASCII85 and Flate", forma("[/ASCII85Decode /FlateDecode]", "", ascii85(zlib(p.pixeli)))},
      {"RunLength", forma("/RunLengthDecode", "", run_length(p.pixeli))},
      {"Indexed, palette as a string",
       [&] {
         Octeti indecsi(p.pixeli.size());
         for (std::size_t i = 0; i < indecsi.size(); ++i) indecsi[i] = p.pixeli[i] ? 1 : 0;
         PaginaTest t = forma("/FlateDecode", "", zlib(indecsi));
         // Index 0 dark red, 1 white.
         t.imagini[0].spatiu = "[/Indexed /DeviceRGB 1 <900000FFFFFF>]";
         return t;
       }()},
  };
  std::vector<PaginaTest> pagini;
  for (const auto& [nume, pg] : forme) pagini.push_back(pg);
  auto r = citeste_paginile(pdf(pagini));
  ASSERT_TRUE(r) << r.error().text();
  ASSERT_EQ(r->size(), forme.size());
  for (std::size_t i = 0; i < forme.size(); ++i)
    EXPECT_EQ((*r)[i].cod_gasit, asteptat(9, 1, 1)) << forme[i].first;
}

TEST(CitestePaginile, FaraPagini) {
  auto r = citeste_paginile(pdf({}));
  ASSERT_TRUE(r) << r.error().text();
  EXPECT_TRUE(r->empty());
}

TEST(CitestePaginile, DoarPagina2AreCod) {
  auto r =
      citeste_paginile(pdf({pagina_goala(), pagina_cu_cod(1, 1, 1, Forma::Flate), PaginaTest{}}));
  ASSERT_TRUE(r) << r.error().text();
  ASSERT_EQ(r->size(), 3u);
  EXPECT_EQ((*r)[0], (PaginaTeanc{std::nullopt, 1}));
  EXPECT_EQ((*r)[1], (PaginaTeanc{asteptat(1, 1, 1), 2}));
  EXPECT_EQ((*r)[2], (PaginaTeanc{std::nullopt, 3}));
}

TEST(CitestePaginile, MatriceaFixturilor) {
  std::vector<std::string> descrieri;
  const std::vector<PaginaTest> pagini = paginile_matricei(descrieri);
  auto r = citeste_paginile(pdf(pagini));
  ASSERT_TRUE(r) << r.error().text();
  ASSERT_EQ(r->size(), pagini.size());
  for (std::uint32_t i = 0; i < pagini.size(); ++i) {
    EXPECT_EQ((*r)[i].numar_pagina, i + 1);
    EXPECT_EQ((*r)[i].cod_gasit, asteptat(i + 1, 1, 1)) << descrieri[i];
  }
}

TEST(CitestePaginile, LogoInainteaScanarii) {
  // A small logo listed first, the scan second: the scan (larger) decides.
  auto logo = poza_alba(100, 100);
  deseneaza_cod(logo, "ZV1-CERE-000000000000000000000000-1-1", Simbol::QR, 10, 10, 2);
  auto scan = pagina_cu_cod(7, 2, 3, Forma::JpegGri);
  PaginaTest p{{imagine(logo, Forma::Brut), scan.imagini[0]}};
  auto r = citeste_paginile(pdf({p}));
  ASSERT_TRUE(r) << r.error().text();
  EXPECT_EQ(r->at(0).cod_gasit, asteptat(7, 2, 3));
}

TEST(CitestePaginile, ArboreImbricatInOrdineaCitirii) {
  // Pages 1..5 whose objects are written in reverse and whose page tree
  // nests them two levels deep: numbering follows the tree.
  std::vector<PaginaTest> pagini;
  for (std::uint32_t i = 1; i <= 5; ++i) pagini.push_back(pagina_cu_cod(i, 1, 1, Forma::Flate));
  auto plat = pdf(pagini);
  QPDF q;
  q.processMemoryFile("plat", reinterpret_cast<const char*>(plat.data()), plat.size());
  auto toate = q.getAllPages();
  auto radacina = q.getRoot().getKey("/Pages");
  auto nod = q.makeIndirectObject(QPDFObjectHandle::parse("<< /Type /Pages /Count 3 >>"));
  auto copii_nod = QPDFObjectHandle::newArray();
  for (int i = 1; i <= 3; ++i) {
    copii_nod.appendItem(toate[i]);
    toate[i].replaceKey("/Parent", nod);
  }
  nod.replaceKey("/Kids", copii_nod);
  nod.replaceKey("/Parent", radacina);
  auto copii = QPDFObjectHandle::newArray();
  copii.appendItem(toate[0]);
  copii.appendItem(nod);
  copii.appendItem(toate[4]);
  radacina.replaceKey("/Kids", copii);
  auto r = citeste_paginile(scrie(q));
  ASSERT_TRUE(r) << r.error().text();
  ASSERT_EQ(r->size(), 5u);
  for (std::uint32_t i = 0; i < 5; ++i) EXPECT_EQ((*r)[i].cod_gasit, asteptat(i + 1, 1, 1));
}

TEST(CitestePaginile, UnLucratorSauToti) {
  // 300 pages, codes on two in three, small pictures: the same records
  // whatever the number of workers.
  std::vector<PaginaTest> pagini;
  for (std::uint32_t i = 1; i <= 300; ++i)
    pagini.push_back(i % 3 ? pagina_cu_cod(i, 1, 1, i % 2 ? Forma::Flate : Forma::JpegGri,
                                           Colt::JosDreapta, Simbol::QR, 300, 400)
                           : pagina_goala(300, 400));
  auto teanc = pdf(pagini);
  auto unul = citeste_paginile(teanc, 1);
  auto toti = citeste_paginile(teanc);
  ASSERT_TRUE(unul && toti);
  EXPECT_EQ(*unul, *toti);
  ASSERT_EQ(unul->size(), 300u);
  for (std::uint32_t i = 1; i <= 300; ++i) {
    EXPECT_EQ((*unul)[i - 1].numar_pagina, i);
    EXPECT_EQ((*unul)[i - 1].cod_gasit.has_value(), i % 3 != 0) << i;
  }
}

TEST(CitestePaginile, FluxComunPaginilorDeparte) {
  // Pages 1, 2, 40, 41, 79, 80, 118, 119 show one stored image (the
  // scan of piece 500); the other pages carry their own codes. Stored bytes
  // shared by pages read far apart are held only while a page uses them and
  // read again when the image comes back: every page still reads its own.
  std::vector<PaginaTest> pagini;
  for (std::uint32_t i = 1; i <= 120; ++i)
    pagini.push_back(pagina_cu_cod(i, 1, 1, i % 2 ? Forma::JpegGri : Forma::G4, Colt::SusStanga,
                                   Simbol::QR, 300, 400));
  auto plat = pdf(pagini);
  QPDF q;
  q.processMemoryFile("plat", reinterpret_cast<const char*>(plat.data()), plat.size());
  std::vector<QPDFObjectHandle> toate = q.getAllPages();
  auto comun =
      pagina_cu_cod(500, 1, 1, Forma::Flate, Colt::JosDreapta, Simbol::DataMatrix, 300, 400);
  auto comune = pdf({comun});
  QPDF sursa;
  sursa.processMemoryFile("comun", reinterpret_cast<const char*>(comune.data()), comune.size());
  QPDFObjectHandle pagina_sursa = sursa.getAllPages().at(0);
  auto flux =
      q.copyForeignObject(pagina_sursa.getKey("/Resources").getKey("/XObject").getKey("/Im0"));
  const std::set<std::uint32_t> cu_comun{1, 2, 40, 41, 79, 80, 118, 119};
  for (std::uint32_t n : cu_comun)
    toate[n - 1].getKey("/Resources").getKey("/XObject").replaceKey("/Im0", flux);
  const auto teanc = scrie(q);
  for (std::size_t lucratori : {std::size_t{1}, std::size_t{3}, std::size_t{0}}) {
    auto r = citeste_paginile(teanc, lucratori);
    ASSERT_TRUE(r) << r.error().text();
    ASSERT_EQ(r->size(), 120u);
    for (std::uint32_t i = 1; i <= 120; ++i)
      EXPECT_EQ((*r)[i - 1], (PaginaTeanc{asteptat(cu_comun.contains(i) ? 500 : i, 1, 1), i}))
          << "page " << i << ", workers " << lucratori;
  }
}

long varf_memorie_kib() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

TEST(CitestePaginile, IntrariOstileNuStricaAltePagini) {
  std::vector<PaginaTest> pagini;
  pagini.push_back(pagina_cu_cod(1, 1, 1, Forma::Flate));
  // A tiny Group 4 stream that claims 60,000 x 60,000 pixels.
  ImagineTest g4_urias;
  g4_urias.latime = g4_urias.inaltime = 60000;
  g4_urias.biti = 1;
  g4_urias.filtru = "/CCITTFaxDecode";
  g4_urias.parametri = "<< /K -1 >>";
  g4_urias.date = Octeti(200, 0x00);
  pagini.push_back(PaginaTest{{g4_urias}});
  // Two of them on one page: the page is drawn whole, within the pixel cap.
  pagini.push_back(PaginaTest{{g4_urias, g4_urias}});
  // A Flate stream that inflates to 128 MiB for a 2000 x 2000 picture.
  ImagineTest bomba;
  bomba.latime = bomba.inaltime = 2000;
  bomba.filtru = "/FlateDecode";
  bomba.date = zlib(Octeti(std::size_t(128) << 20, 0), 1);
  pagini.push_back(PaginaTest{{bomba}});
  // A raw image that claims 60,000 x 60,000 8-bit samples and holds 10.
  ImagineTest brut_urias;
  brut_urias.latime = brut_urias.inaltime = 60000;
  brut_urias.date = Octeti(10, 0);
  pagini.push_back(PaginaTest{{brut_urias}});
  // A JPEG whose header is cut short, and one with no image data at all.
  auto jpeg = imagine(poza_alba(600, 600), Forma::JpegGri);
  jpeg.date.resize(jpeg.date.size() / 3);
  pagini.push_back(PaginaTest{{jpeg}});
  pagini.push_back(pagina_cu_cod(2, 1, 1, Forma::G4));
  // A broken image object (its /Width becomes a string below) beside a good scan.
  ImagineTest stricata = brut_urias;
  stricata.latime = 61000;
  pagini.push_back(pagina_cu_cod(3, 1, 1, Forma::JpegGri));
  pagini.back().imagini.push_back(stricata);
  auto teanc = pdf(pagini);

  std::string text(teanc.begin(), teanc.end());
  auto poz = text.find("/Width 61000");
  ASSERT_NE(poz, std::string::npos);
  text.replace(poz, 12, "/Width (61k)");
  std::vector<std::uint8_t> stricat(text.begin(), text.end());

  const long inainte = varf_memorie_kib();
  auto r = citeste_paginile(stricat);
  ASSERT_TRUE(r) << r.error().text();
  ASSERT_EQ(r->size(), 8u);
  EXPECT_EQ((*r)[0].cod_gasit, asteptat(1, 1, 1));
  for (int i = 1; i <= 5; ++i) EXPECT_FALSE((*r)[i].cod_gasit) << i;
  EXPECT_EQ((*r)[6].cod_gasit, asteptat(2, 1, 1));
  // A malformed image entry leaves its whole page without images.
  EXPECT_FALSE((*r)[7].cod_gasit);
  // The claimed sizes are gigabytes; what was really reserved stays small.
  EXPECT_LT(varf_memorie_kib() - inainte, 1024 * 1024) << "KiB";
}

// Predictor rows are sized by /Columns x /Colors x /BitsPerComponent: each
// factor may be modest while a row of their product takes hundreds of
// megabytes. Such an image is passed over before its rows are reserved. Run
// alone (as ctest runs each test), the process's peak shows what was reserved.
TEST(CitestePaginile, RanduriDePredictorUriaseNuSuntRezervate) {
  const char* parametri[] = {
      "<< /Predictor 15 /Colors 4 /BitsPerComponent 16 /Columns 100000000 >>",
      "<< /Predictor 2 /Colors 4 /BitsPerComponent 16 /Columns 100000000 >>",
  };
  std::vector<Octeti> teancuri;
  for (const char* p : parametri) {
    ImagineTest im;
    im.latime = 300, im.inaltime = 200;
    im.filtru = "/FlateDecode";
    im.parametri = p;
    im.date = zlib(Octeti(300 * 200, 0xff));
    teancuri.push_back(pdf({PaginaTest{{im}}}));
  }
  const long inainte = varf_memorie_kib();
  for (std::size_t i = 0; i < teancuri.size(); ++i) {
    auto r = citeste_paginile(teancuri[i], 1);
    ASSERT_TRUE(r) << r.error().text();
    ASSERT_EQ(r->size(), 1u);
    EXPECT_FALSE((*r)[0].cod_gasit) << parametri[i];
    EXPECT_LT(varf_memorie_kib() - inainte, 64 * 1024) << "KiB, " << parametri[i];
  }
}

}  // namespace
}  // namespace ziri::teanc
