// Page images: grey conversion, the four storage forms, the limits that keep
// a hostile image from taking the memory, and the listing through qpdf.
#include "teanc/imagini.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <tiffio.h>
#include <turbojpeg.h>
#include <zlib.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <random>
#include <thread>

#include "comun.h"
#include "pasi.h"
#include "teanc/cautare_cod.h"
#include "teanc/imagini_intern.h"
#include "teanc/jpeg.h"
#include "teanc/listare.h"

namespace ziri::teanc {
namespace {

using test::Octeti;
using test::Poza;

// Checks that in_gri turns raw samples into one grey byte a pixel or gives nothing. Grey is
// copied, RGB is weighted (for example (10, 20, 30) gives 18 and pure red gives 76), and CMYK
// keeps 255 - K. Colour space names other than the exact RGB and CMYK ones count as one component,
// 16-bit samples keep their high byte, and 2- or 4-bit samples without a palette give nothing, as
// does any input short of the picture.
TEST(InGri, Tabel) {
  struct Caz {
    const char* nume;
    Octeti mostre;
    std::uint32_t latime, inaltime;
    std::int64_t biti;
    std::optional<std::string> spatiu;
    std::optional<Octeti> poza;
  };
  // Six RGB pixels: a dark mix, pure red, green and blue, white, and mid grey. The 6×1 and 3×2
  // cases hold the same six pixels, so both expect the same grey.
  const Octeti rgb = {10, 20, 30, 255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255, 128, 128, 128};
  // The grey expected for each of the six pixels above, in order. Equal channels keep their value:
  // 255 stays 255 and 128 stays 128.
  const Octeti gri_rgb = {18, 76, 149, 29, 255, 128};
  const Caz cazuri[] = {
      {"grey", {0, 7, 255, 9}, 2, 2, 8, "DeviceGray", Octeti{0, 7, 255, 9}},
      {"no colour space", {0, 7, 255, 9}, 4, 1, 8, std::nullopt, Octeti{0, 7, 255, 9}},
      {"bytes past the picture are ignored",
       {1, 2, 3, 4, 5},
       2,
       2,
       8,
       std::nullopt,
       Octeti{1, 2, 3, 4}},
      {"DeviceRGB", rgb, 6, 1, 8, "DeviceRGB", gri_rgb},
      {"CalRGB", rgb, 3, 2, 8, "CalRGB", gri_rgb},
      {"DeviceCMYK keeps 255 - K",
       {0, 0, 0, 255, 255, 255, 255, 0, 9, 9, 9, 55},
       3,
       1,
       8,
       "DeviceCMYK",
       Octeti{0, 255, 200}},
      {"ICCBased is one component", {10, 20, 30}, 3, 1, 8, "ICCBased", Octeti{10, 20, 30}},
      {"Indexed is one component", {10, 20, 30}, 3, 1, 8, "Indexed", Octeti{10, 20, 30}},
      {"Lab is one component", {10, 20, 30}, 3, 1, 8, "Lab", Octeti{10, 20, 30}},
      {"the name is case-sensitive", {10, 20, 30}, 3, 1, 8, "devicergb", Octeti{10, 20, 30}},
      {"RGB short by one byte", Octeti(17), 6, 1, 8, "DeviceRGB", std::nullopt},
      {"CMYK short by one byte", Octeti(11), 3, 1, 8, "DeviceCMYK", std::nullopt},
      {"1 bit, 10 wide: 2 bytes a row, 0x80 makes pixel 0 white",
       {0x80, 0x40, 0xFF, 0xC0},
       10,
       2,
       1,
       "DeviceRGB",
       Octeti{255, 0, 0, 0, 0, 0, 0, 0, 0, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255}},
      {"1 bit short", {0x80, 0x40, 0xFF}, 10, 2, 1, std::nullopt, std::nullopt},
      {"2 bits", Octeti(100), 4, 4, 2, std::nullopt, std::nullopt},
      {"4 bits", Octeti(100), 4, 4, 4, std::nullopt, std::nullopt},
      {"16 bits: the high byte",
       {1, 2, 3, 4, 5, 6, 7, 8},
       2,
       2,
       16,
       std::nullopt,
       Octeti{1, 3, 5, 7}},
      {"16 bits RGB",
       {255, 0, 255, 9, 255, 1, 0, 0, 0, 0, 255, 9},
       2,
       1,
       16,
       "DeviceRGB",
       Octeti{255, 29}},
      {"16 bits short", Octeti(7), 2, 2, 16, std::nullopt, std::nullopt},
      {"negative", Octeti(100), 4, 4, -8, std::nullopt, std::nullopt},
  };
  // Each case passes its own bit depth and colour space, so one table covers both the size checks
  // and the colour mixing.
  for (const auto& c : cazuri)
    EXPECT_EQ(in_gri(c.mostre, c.latime, c.inaltime, c.biti, c.spatiu), c.poza) << c.nume;
}

// A 100×100 RGB picture needs 100 × 100 × 3 = 30 000 bytes. One byte fewer gives no picture, and a
// full one yields 10 000 grey bytes, one for each pixel.
TEST(InGri, Rgb100x100AreNevoieDe30000Octeti) {
  EXPECT_FALSE(in_gri(Octeti(29'999, 200), 100, 100, 8, "DeviceRGB"));
  const auto poza = in_gri(Octeti(30'000, 200), 100, 100, 8, "DeviceRGB");
  ASSERT_TRUE(poza);
  EXPECT_EQ(poza->size(), 10'000u);
}

// A zlib stream of `mebi` MiB of zeros: one compressed MiB, flushed so that
// it stands alone, repeated; then a final empty block and the right Adler-32.
Octeti bomba(std::size_t mebi) {
  // Compresses one MiB of zeros once and repeats the compressed body, so a stream of many MiB
  // costs only one deflate call.
  z_stream z{};
  // Level 9 keeps the compressed MiB small, so 1025 copies still fit easily in memory.
  deflateInit(&z, 9);
  const Octeti zero(1 << 20, 0);
  // deflateBound plus some slack lets a single deflate call take all the input without running out
  // of output space.
  Octeti iesire(deflateBound(&z, zero.size()) + 64);
  z.next_in = const_cast<Bytef*>(zero.data());
  z.avail_in = static_cast<uInt>(zero.size());
  z.next_out = iesire.data();
  z.avail_out = static_cast<uInt>(iesire.size());
  // A full flush leaves the block unfinished, ends it on a byte boundary and drops the history.
  // Each copy of the body therefore decodes the same way wherever it sits in the stream.
  deflate(&z, Z_FULL_FLUSH);
  // Trims the buffer to the bytes deflate actually wrote.
  iesire.resize(iesire.size() - z.avail_out);
  deflateEnd(&z);
  // The two-byte zlib header appears only once, at the start.
  Octeti rezultat(iesire.begin(), iesire.begin() + 2);  // the zlib header
  uLong adler = adler32(0, nullptr, 0);
  for (std::size_t i = 0; i < mebi; ++i) {
    // Each pass appends the body without its header and advances the Adler-32 over the MiB it
    // stands for. For example, bomba(8) inflates to 8 MiB of zeros.
    rezultat.insert(rezultat.end(), iesire.begin() + 2, iesire.end());
    adler = adler32(adler, zero.data(), static_cast<uInt>(zero.size()));
  }
  // A final stored block of length 0: the header byte 0x01, LEN 0x0000 and NLEN 0xFFFF. It closes
  // the deflate stream without adding any output.
  for (std::uint8_t b : {0x01, 0x00, 0x00, 0xFF, 0xFF}) rezultat.push_back(b);
  // zlib stores the Adler-32 big-endian after the deflate data.
  for (int i = 3; i >= 0; --i) rezultat.push_back(static_cast<std::uint8_t>(adler >> (8 * i)));
  return rezultat;
}

// A white page with a QR code for a CEREC piece, page 1 of 2, drawn at the bottom right. As
// CodPagina.OrdineaImaginilor checks, k ends up as the last 16 hex digits of the code's id.
Poza cu_cod(std::uint32_t latime, std::uint32_t inaltime, std::uint32_t k,
            test::Simbol s = test::Simbol::QR) {
  Poza p = test::poza_alba(latime, inaltime);
  test::deseneaza_cod_la(p, test::cod("CEREC", k, 1, 2), s, test::Colt::JosDreapta, 3, 20);
  return p;
}

// ImaginePagina holds its stored bytes as a shared const string, so the tests wrap their byte
// vectors the same way.
std::shared_ptr<const std::string> flux(const Octeti& o) {
  return std::make_shared<const std::string>(o.begin(), o.end());
}

// A 300 × 200 image of the filter tables, stored as `date` under `filtre`.
ImaginePagina imagine_300x200(std::int64_t biti, const std::string& spatiu,
                              const std::vector<std::string>& filtre, const std::string& parametri,
                              const Octeti& date) {
  ImaginePagina im;
  im.latime = 300;
  im.inaltime = 200;
  im.biti_componenta = biti;
  im.spatiu_culoare = spatiu;
  im.filtre = filtre;
  im.parametri = parametri;
  im.date_flux = flux(date);
  return im;
}

// Builds the ImaginePagina that the listing would give for a fixture image, without going through
// a PDF.
ImaginePagina imagine(const test::ImagineTest& t, std::optional<std::int64_t> k = std::nullopt) {
  ImaginePagina im;
  im.latime = t.latime;
  im.inaltime = t.inaltime;
  im.biti_componenta = t.biti;
  // Drops the first character, the slash of a name such as /DeviceGray. An empty or one-character
  // text leaves the field unset, just as a missing key would.
  if (t.spatiu.size() > 1) im.spatiu_culoare = t.spatiu.substr(1);
  // A fixture filter becomes a one-element chain. With no filter the chain stays empty and the
  // bytes are read raw.
  if (t.filtru.size() > 1) im.filtre = {t.filtru.substr(1)};
  im.date_flux = flux(t.date);
  // An explicit k wins. Otherwise any fixture decode parameters are taken to mean Group 4 (-1),
  // and having none leaves /K absent.
  im.k_ccitt = k ? k : (t.parametri.empty() ? std::nullopt : std::optional<std::int64_t>(-1));
  return im;
}

// A grey Flate image of latime x inaltime whose stored bytes are `date`.
ImaginePagina flate_gri(std::uint32_t latime, std::uint32_t inaltime, const Octeti& date) {
  ImaginePagina im;
  im.latime = latime;
  im.inaltime = inaltime;
  im.biti_componenta = 8;
  im.filtre = {"FlateDecode"};
  im.date_flux = flux(date);
  return im;
}

// Flate decoding stops once the picture has its bytes and refuses output past a size cap. It also
// separates a stream that is merely cut short from one that is damaged.
TEST(Inflate, LimiteSiErori) {
  {
    // The 8 MiB stream decodes, yet a 60×60 picture keeps only its 3600 bytes.
    const auto poza = poza_gri(flate_gri(60, 60, bomba(8)));
    ASSERT_TRUE(poza) << "the fixture is a valid stream";
    EXPECT_EQ(Octeti(poza->pixeli.begin(), poza->pixeli.end()), Octeti(3600, 0))
        << "keeps only what the picture needs";
  }

  // 1 GiB and 1 MiB of output: past the cap, passed over.
  EXPECT_FALSE(poza_gri(flate_gri(60, 60, bomba(1025))));

  // 5000 bytes of 7 fill a 100×50 picture exactly.
  const Octeti date = test::zlib(Octeti(5000, 7));
  ASSERT_TRUE(poza_gri(flate_gri(100, 50, date)));
  EXPECT_TRUE(std::ranges::equal(poza_gri(flate_gri(100, 50, date))->pixeli, Octeti(5000, 7)));
  // Only the last checksum byte is dropped, and the picture is still refused. A complete stream
  // with a wrong checksum, on the next lines, is read instead.
  EXPECT_FALSE(poza_gri(flate_gri(100, 50, Octeti(date.begin(), date.end() - 1))))
      << "cut before the end";
  Octeti stricat = date;
  stricat[stricat.size() - 1] ^= 1;
  EXPECT_TRUE(poza_gri(flate_gri(100, 50, stricat))) << "wrong Adler-32 after every row: read";
  stricat = date;
  // Flipping bits in the middle breaks the deflate data itself, not just the checksum.
  stricat[stricat.size() / 2] ^= 0x55;
  EXPECT_FALSE(poza_gri(flate_gri(100, 50, stricat))) << "damaged deflate data";
  EXPECT_FALSE(poza_gri(flate_gri(100, 50, Octeti{}))) << "empty";
  // Asking for 100×51 needs 5100 bytes, but the stream holds only 5000.
  EXPECT_FALSE(poza_gri(flate_gri(100, 51, date))) << "one row short";
  EXPECT_EQ(pixeli_in_lucru(), 0u) << "every picture gave its pixels back";
}

// Decodes the same 300×200 coded page under each storage form and filter spelling, then checks
// that the code is still found. The short names Fl, DCT and CCF are accepted, and filter names are
// case-sensitive.
TEST(PozaGri, FormeleDeStocare) {
  const Poza p = cu_cod(300, 200, 1);
  using test::Forma;
  // Each helper starts from the fixture's encoding of the same picture and changes one field, so a
  // failure points to that field alone.
  const auto im = [&](Forma f) { return imagine(test::imagine(p, f)); };
  const auto cu_filtre = [&](Forma f, std::vector<std::string> filtre) {
    ImaginePagina i = im(f);
    i.filtre = std::move(filtre);
    return i;
  };
  // Keeps Group 4 data but claims another /K. Only -1 should decode it, so /K 0, /K 1 and an
  // absent /K, which defaults to Group 3, each give nothing.
  const auto cu_k = [&](std::optional<std::int64_t> k) {
    ImaginePagina i = im(Forma::G4);
    i.k_ccitt = k;
    return i;
  };
  // Re-encodes the picture as Group 3 with libtiff's options. aliniat states whether rows start on
  // a byte, which has to match GROUP3OPT_FILLBITS.
  const auto g3 = [&](std::optional<std::int64_t> k, std::uint32_t optiuni, bool aliniat) {
    ImaginePagina i = cu_k(k);
    i.date_flux = flux(test::fax_libtiff(p, COMPRESSION_CCITTFAX3, optiuni));
    i.aliniat_ccitt = aliniat;
    return i;
  };
  // The picture is compressed and then ASCII85-encoded, so both filters have to be undone in
  // order.
  ImaginePagina ascii85 = im(Forma::Flate);
  ascii85.filtre = {"ASCII85Decode", "FlateDecode"};
  ascii85.date_flux = flux(test::ascii85(test::zlib(p.pixeli)));
  // An image mask with no /BitsPerComponent and one-bit data. The case name and its expected
  // failure show that poza_gri reads the missing depth as 8 bits; it is the listing that gives
  // masks one bit (see Listare.MascaFaraBitiAreUnBit).
  ImaginePagina masca = im(Forma::Brut);  // an image mask: one bit a pixel, no /BitsPerComponent
  masca.biti_componenta.reset();
  masca.date_flux = flux(test::biti(p));

  struct Caz {
    const char* nume;
    ImaginePagina imagine;
    bool poza;
  };
  const Caz cazuri[] = {
      {"raw", im(Forma::Brut), true},
      {"Flate", im(Forma::Flate), true},
      {"Flate in an array", cu_filtre(Forma::Flate, {"FlateDecode"}), true},
      {"Fl", cu_filtre(Forma::Flate, {"Fl"}), true},
      {"flatedecode is no filter name", cu_filtre(Forma::Flate, {"flatedecode"}), false},
      {"zlib bytes are no ASCII85 text", cu_filtre(Forma::Flate, {"ASCII85Decode", "FlateDecode"}),
       false},
      {"the whole chain is undone", ascii85, true},
      {"an empty filter name is none", cu_filtre(Forma::Brut, {""}), true},
      {"DCT grey", im(Forma::JpegGri), true},
      {"DCT", cu_filtre(Forma::JpegGri, {"DCT"}), true},
      {"DCT RGB", im(Forma::JpegRgb), true},
      {"DCT CMYK", im(Forma::JpegCmyk), true},
      {"Group 4", im(Forma::G4), true},
      {"CCF", cu_filtre(Forma::G4, {"CCF"}), true},
      {"Group 4 data under /K 0", cu_k(0), false},
      {"Group 4 data under /K 1", cu_k(1), false},
      {"Group 4 data without /K (Group 3 by default)", cu_k(std::nullopt), false},
      {"Group 3 (K 0)", g3(0, 0, false), true},
      {"Group 3 without /K", g3(std::nullopt, 0, false), true},
      {"Group 3 two-dimensional (K 2)", g3(2, GROUP3OPT_2DENCODING, false), true},
      {"Group 3 byte-aligned", g3(4, GROUP3OPT_2DENCODING | GROUP3OPT_FILLBITS, true), true},
      {"Group 3 two-dimensional read as one-dimensional", g3(0, GROUP3OPT_2DENCODING, false),
       false},
      {"a filter qpdf does not decode", cu_filtre(Forma::Brut, {"JBIG2Decode"}), false},
      {"DCT before another filter", cu_filtre(Forma::JpegGri, {"DCTDecode", "FlateDecode"}), false},
      {"an image mask read as 8 bits", masca, false},
  };
  // A case expecting no picture stops after the has_value check. Every decoded one must come back
  // at 300×200 with a readable code.
  for (const auto& c : cazuri) {
    const auto poza = poza_gri(c.imagine);
    ASSERT_EQ(poza.has_value(), c.poza) << c.nume;
    if (!poza) continue;
    EXPECT_EQ(poza->latime, 300u) << c.nume;
    EXPECT_EQ(poza->inaltime, 200u) << c.nume;
    EXPECT_TRUE(cauta_codul(poza->pixeli, poza->latime, poza->inaltime)) << c.nume;
  }
}

// The same picture under every lossless filter and chain qpdf decodes, and
// with the last filter DCT or Group 4 after others: each gives the picture.
TEST(PozaGri, FiltreleDecodateDeQpdf) {
  // Reference data for the chains below. Each encoding either comes back byte for byte or, when
  // lossy, still carries the code.
  const Poza p = cu_cod(300, 200, 1);
  Octeti rgb, adanc, indecsi, indecsi4;
  for (std::uint8_t v : p.pixeli) {
    rgb.insert(rgb.end(), {v, v, v});
    // The high byte is the grey and the low byte is noise, so reading the wrong byte of a 16-bit
    // sample would break exact equality.
    adanc.insert(adanc.end(), {v, static_cast<std::uint8_t>(v ^ 0x5A)});  // low byte: noise
    // Inverted indices that the inversa palette (255 - i) maps back to the original grey.
    indecsi.push_back(static_cast<std::uint8_t>(255 - v));
  }
  // Two 4-bit indices to a byte: a non-zero pixel takes index 0 and a zero pixel takes 15,
  // matching patru[0] = 255 and patru[15] = 0.
  for (std::size_t i = 0; i < p.pixeli.size(); i += 2)  // 300 wide: rows end on a byte
    indecsi4.push_back(
        static_cast<std::uint8_t>((p.pixeli[i] ? 0 : 0xF0) | (p.pixeli[i + 1] ? 0 : 0x0F)));
  // doua maps index 0 to 255 and leaves index 1 at 0.
  std::array<std::uint8_t, 256> inversa{}, patru{}, doua{};
  doua[0] = 255;
  for (std::size_t i = 0; i < 256; ++i) inversa[i] = static_cast<std::uint8_t>(255 - i);
  // Every patru entry other than 0 and 15 is 77, a value the data never uses, so a wrong lookup
  // would spoil exact equality.
  patru.fill(77);
  patru[0] = 255;
  patru[15] = 0;
  // Predictor encoders for rows 300 samples wide and c colours. The matching /Columns and /Colors
  // go in the decode parameters.
  const auto png = [&](const Octeti& m, std::uint32_t c) { return test::png_predictor(m, 300, c); };
  const auto tiff = [&](const Octeti& m, std::uint32_t c) {
    return test::tiff_predictor(m, 300, c);
  };
  // Group 4 parameters, placed second in the array so they apply to the CCITT filter that ends
  // each chain.
  const std::string g4_parametri = "<< /K -1 /Columns 300 >>";

  struct Caz {
    const char* nume;
    std::vector<std::string> filtre;
    std::string parametri;
    Octeti date;
    std::string spatiu = "DeviceGray";
    std::int64_t biti = 8;
    const std::array<std::uint8_t, 256>* paleta = nullptr;
    std::optional<std::int64_t> k = std::nullopt;
    // DCT is lossy, so for JPEG cases only the code search is checked.
    bool exact = true;  // the picture comes back byte for byte
  };
  const Caz cazuri[] = {
      {"Flate, PNG predictor",
       {"FlateDecode"},
       "<< /Predictor 15 /Columns 300 >>",
       test::zlib(png(p.pixeli, 1))},
      {"Flate, PNG predictor, RGB",
       {"FlateDecode"},
       "<< /Predictor 15 /Colors 3 /Columns 300 >>",
       test::zlib(png(rgb, 3)),
       "DeviceRGB"},
      {"Flate, TIFF predictor",
       {"FlateDecode"},
       "<< /Predictor 2 /Columns 300 >>",
       test::zlib(tiff(p.pixeli, 1))},
      {"Flate, TIFF predictor, RGB",
       {"Fl"},
       "<< /Predictor 2 /Colors 3 /Columns 300 >>",
       test::zlib(tiff(rgb, 3)),
       "DeviceRGB"},
      {"Flate parameters in an array",
       {"FlateDecode"},
       "[<< /Predictor 12 /Columns 300 >>]",
       test::zlib(png(p.pixeli, 1))},
      {"LZW", {"LZWDecode"}, "", test::lzw(p.pixeli)},
      {"LZW, PNG predictor",
       {"LZWDecode"},
       "<< /Predictor 15 /Columns 300 >>",
       test::lzw(png(p.pixeli, 1))},
      {"RunLength", {"RunLengthDecode"}, "", test::run_length(p.pixeli)},
      {"ASCIIHex", {"ASCIIHexDecode"}, "", test::ascii_hex(p.pixeli)},
      {"ASCII85", {"ASCII85Decode"}, "", test::ascii85(p.pixeli)},
      {"ASCII85 then Flate with a predictor",
       {"ASCII85Decode", "FlateDecode"},
       "[null << /Predictor 15 /Columns 300 >>]",
       test::ascii85(test::zlib(png(p.pixeli, 1)))},
      {"ASCIIHex then LZW",
       {"ASCIIHexDecode", "LZWDecode"},
       "",
       test::ascii_hex(test::lzw(p.pixeli))},
      {"16 bits: the high byte", {"FlateDecode"}, "", test::zlib(adanc), "DeviceGray", 16},
      {"16 bits RGB: the high bytes",
       {},
       "",
       [&] {
         Octeti o;
         // 16-bit RGB: each channel has the grey as its high byte and 0x33 as its low byte.
         for (std::size_t i = 0; i < rgb.size(); ++i) o.insert(o.end(), {rgb[i], 0x33});
         return o;
       }(),
       "DeviceRGB",
       16},
      {"Indexed, 8 bits", {"FlateDecode"}, "", test::zlib(indecsi), "Indexed", 8, &inversa},
      {"Indexed, 4 bits", {"LZWDecode"}, "", test::lzw(indecsi4), "Indexed", 4, &patru},
      {"Indexed, 1 bit",
       {},
       "",
       [&] {
         Octeti o = test::biti(p);
         // Inverts the one-bit samples, so white becomes index 0, which doua maps back to 255.
         for (auto& b : o) b = static_cast<std::uint8_t>(~b);
         return o;
       }(),
       "Indexed",
       1,
       &doua},
      {"ASCII85 then DCT",
       {"ASCII85Decode", "DCTDecode"},
       "",
       test::ascii85(test::jpeg_gri(p)),
       "DeviceGray",
       8,
       nullptr,
       std::nullopt,
       false},
      {"ASCIIHex then Group 4",
       {"ASCIIHexDecode", "CCITTFaxDecode"},
       "[null " + g4_parametri + "]",
       test::ascii_hex(test::g4(p)),
       "DeviceGray",
       1,
       nullptr,
       -1},
      {"Flate then Group 4",
       {"FlateDecode", "CCF"},
       "[null " + g4_parametri + "]",
       test::zlib(test::g4(p)),
       "DeviceGray",
       1,
       nullptr,
       -1},
  };
  // Every case builds the same 300×200 image and changes only the chain, parameters, depth and
  // palette.
  for (const auto& c : cazuri) {
    ImaginePagina im = imagine_300x200(c.biti, c.spatiu, c.filtre, c.parametri, c.date);
    im.k_ccitt = c.k;
    // Copies the palette into paleta_gri, the grey lookup that Indexed samples go through.
    if (c.paleta) im.paleta_gri = *c.paleta;
    const auto poza = poza_gri(im);
    ASSERT_TRUE(poza) << c.nume;
    ASSERT_EQ(std::pair(poza->latime, poza->inaltime), std::pair(300u, 200u)) << c.nume;
    if (c.exact) {
      EXPECT_TRUE(std::ranges::equal(poza->pixeli, p.pixeli)) << c.nume;
    }
    EXPECT_TRUE(cauta_codul(poza->pixeli, poza->latime, poza->inaltime)) << c.nume;
  }
}

// Chains that cannot be decoded, and Indexed or 2-bit samples that have no usable palette, give no
// picture.
TEST(PozaGri, LantStricatSauIndexatFaraPaleta) {
  const Poza p = cu_cod(300, 200, 1);
  struct Caz {
    const char* nume;
    std::vector<std::string> filtre;
    std::string parametri;
    Octeti date;
    std::string spatiu = "DeviceGray";
    std::int64_t biti = 8;
    bool paleta = false;
  };
  // 'v' lies past 'u', the last ASCII85 digit. 'G' is not a hex digit.
  const Caz cazuri[] = {
      {"ASCII85 holding a byte it cannot",
       {"ASCII85Decode"},
       "",
       {'a', 'b', 'v', 'c', 'd', '~', '>'}},
      {"ASCIIHex with a bad digit", {"ASCIIHexDecode"}, "", {'0', 'G', '>'}},
      {"LZW of too few samples",
       {"LZWDecode"},
       "",
       test::lzw(Octeti(p.pixeli.begin(), p.pixeli.end() - 1))},
      {"predictor rows of gigabytes",
       {"FlateDecode"},
       "<< /Predictor 15 /Colors 4 /Columns 1000000000 >>",
       test::zlib(p.pixeli)},
      {"a filter qpdf does not decode in the chain",
       {"ASCII85Decode", "JBIG2Decode", "FlateDecode"},
       "",
       test::ascii85(test::zlib(p.pixeli))},
      {"Indexed without a palette", {"FlateDecode"}, "", test::zlib(p.pixeli), "Indexed"},
      {"Indexed of 16 bits", {}, "", Octeti(2 * p.pixeli.size()), "Indexed", 16, true},
      {"2 bits without a palette", {}, "", Octeti(p.pixeli.size()), "DeviceGray", 2},
  };
  for (const auto& c : cazuri) {
    ImaginePagina im = imagine_300x200(c.biti, c.spatiu, c.filtre, c.parametri, c.date);
    // Even an Indexed image that has a palette gets no picture at 16 bits.
    if (c.paleta) im.paleta_gri.emplace();
    EXPECT_FALSE(poza_gri(im)) << c.nume;
  }
}

// Size claims are checked against what the data can hold, and JPEG dimensions come from the JPEG
// itself.
TEST(PozaGri, LimiteSiMarimi) {
  // A 200-byte stream may claim any size: no picture, nothing reserved.
  ImaginePagina urias;
  // 60 000 × 60 000 is 3.6 billion pixels, claimed by a stream of a few bytes.
  urias.latime = urias.inaltime = 60'000;
  urias.biti_componenta = 1;
  urias.filtre = {"CCITTFaxDecode"};
  urias.k_ccitt = -1;
  // A stream holding nothing but the end-of-block code.
  urias.date_flux = flux(Octeti{0x00, 0x10, 0x01});  // the end-of-block code
  EXPECT_FALSE(poza_gri(urias));
  // Flate data of 1000 bytes cannot fill the claimed size either, so the answer is the same.
  urias.filtre = {"FlateDecode"};
  urias.date_flux = flux(test::zlib(Octeti(1000)));
  EXPECT_FALSE(poza_gri(urias));

  // The end-of-block code after 10 of 50 lines: the rest is white.
  Poza zece = test::poza_alba(120, 10);
  // The first 60 pixels, the left half of row 0 of 120, are black, so the decoded top rows can be
  // told apart from white.
  std::fill(zece.pixeli.begin(), zece.pixeli.begin() + 60, 0);
  ImaginePagina scurt = imagine(test::imagine(zece, test::Forma::G4));
  // The data codes 10 rows but the image claims 50. The 40 rows after end-of-block come back
  // white: 120 × 50 = 6000 bytes, white from pixel 1200 on.
  scurt.inaltime = 50;
  auto poza = poza_gri(scurt);
  ASSERT_TRUE(poza);
  ASSERT_EQ(poza->pixeli.size(), 120u * 50);
  EXPECT_TRUE(std::equal(zece.pixeli.begin(), zece.pixeli.end(), poza->pixeli.begin()));
  EXPECT_TRUE(std::all_of(poza->pixeli.begin() + 1200, poza->pixeli.end(),
                          [](auto v) { return v == 255; }));
  // Cut before the end-of-block code: passed over.
  Octeti taiat(test::g4(zece));
  // Dropping the last three bytes removes the end-of-block code, and a stream cut off like this
  // gives no picture.
  taiat.resize(taiat.size() - 3);
  scurt.date_flux = flux(taiat);
  EXPECT_FALSE(poza_gri(scurt));

  // A JPEG is searched at its own size, whatever /Width and /Height say.
  ImaginePagina jpeg = imagine(test::imagine(cu_cod(300, 200, 1), test::Forma::JpegGri));
  // The JPEG's own 300×200 is used instead of these claimed sides.
  jpeg.latime = 500;
  jpeg.inaltime = 80;
  poza = poza_gri(jpeg);
  ASSERT_TRUE(poza);
  EXPECT_EQ(std::pair(poza->latime, poza->inaltime), std::pair(300u, 200u));
  // Only the start of a JPEG header, with no image data.
  jpeg.date_flux = flux(Octeti{0xFF, 0xD8, 0xFF, 0xE0, 0x00});
  EXPECT_FALSE(poza_gri(jpeg)) << "broken JPEG";
}

// libjpeg-turbo's own grey of a JPEG (255 - K for CMYK).
Octeti gri_dupa_turbojpeg(const Octeti& jpeg, bool cmyk) {
  // Reference grey from libjpeg-turbo. A pitch of 0 means rows packed at width times pixel size.
  tjhandle t = tjInitDecompress();
  int w = 0, h = 0, esantionare = 0, spatiu = 0;
  tjDecompressHeader3(t, jpeg.data(), jpeg.size(), &w, &h, &esantionare, &spatiu);
  // Four bytes a pixel for CMYK, one for grey.
  Octeti o(std::size_t(w) * h * (cmyk ? 4 : 1));
  tjDecompress2(t, jpeg.data(), jpeg.size(), o.data(), w, 0, h, cmyk ? TJPF_CMYK : TJPF_GRAY, 0);
  tjDestroy(t);
  if (!cmyk) return o;
  Octeti gri(std::size_t(w) * h);
  for (std::size_t i = 0; i < gri.size(); ++i)
    gri[i] = static_cast<std::uint8_t>(255 - o[4 * i + 3]);
  return gri;
}

// Every row of the picture is written by the decoder, several at a call, into
// memory not cleared first: what a worker's last picture left there never shows.
TEST(DecodeazaJpeg, CaLibjpegTurboInMemorieNecuratata) {
  // A dark page with no code leaves its buffer to this thread's next picture.
  Poza intunecat = test::poza_alba(700, 500);
  // A dark page of value 3 with no code leaves its decoder buffer full of 3s for this thread's
  // next picture.
  std::fill(intunecat.pixeli.begin(), intunecat.pixeli.end(), 3);
  const ImaginePagina pagina[] = {imagine(test::imagine(intunecat, test::Forma::JpegGri))};
  ASSERT_FALSE(cod_pagina(1, pagina).cod_gasit);

  // A fixed seed keeps the noisy pictures the same from run to run.
  std::mt19937 r(11);
  struct Caz {
    const char* nume;
    std::function<Octeti(const Poza&)> codeaza;
    bool cmyk = false;
  };
  const Caz cazuri[] = {
      {"grey", [](const Poza& p) { return test::jpeg_gri(p); }},
      {"YCbCr 4:2:0", [](const Poza& p) { return test::jpeg_rgb(p); }},
      {"CMYK", [](const Poza& p) { return test::jpeg_cmyk(p); }, true},
  };
  // Heights and widths off the 8- and 16-row blocks: the last call gets fewer rows.
  for (auto [latime, inaltime] :
       {std::pair(301u, 203u), std::pair(64u, 17u), std::pair(640u, 480u)})
    for (const Caz& c : cazuri) {
      Poza p = test::poza_alba(latime, inaltime);
      // A gradient across each row plus noise, wrapping into a byte, so a row left over from an
      // earlier picture would not match.
      for (std::size_t i = 0; i < p.pixeli.size(); ++i)
        p.pixeli[i] = static_cast<std::uint8_t>(i % latime + r() % 64);
      const Octeti jpeg = c.codeaza(p);
      const auto poza = decodeaza_jpeg(jpeg);
      const std::string unde = fmt::format("{} {}x{}", c.nume, latime, inaltime);
      ASSERT_TRUE(poza) << unde;
      ASSERT_EQ(std::pair(poza->latime, poza->inaltime), std::pair(latime, inaltime)) << unde;
      // Compared byte for byte with libjpeg-turbo's own decode, which the decoder here must
      // reproduce.
      EXPECT_TRUE(std::ranges::equal(poza->pixeli, gri_dupa_turbojpeg(jpeg, c.cmyk))) << unde;
      // The reservation covers exactly latime × inaltime pixels, one grey byte each.
      EXPECT_EQ(poza->rezervare.pixeli(), std::uint64_t{latime} * inaltime) << unde;
    }
  EXPECT_EQ(pixeli_in_lucru(), 0u);
}

// The pixel budget counts shares per owner. An owner that already holds a share takes more without
// waiting, while another owner waits until its amount fits under kPixeliInLucru.
TEST(BugetPixeli, RezervariSiAsteptare) {
  ASSERT_EQ(pixeli_in_lucru(), 0u);
  {
    DetinatorPixeli eu;
    // Fills the whole budget.
    RezervarePixeli plin = RezervarePixeli::ia(kPixeliInLucru, eu);
    EXPECT_EQ(pixeli_in_lucru(), kPixeliInLucru);
    // This owner holds a share: it takes more without waiting on itself.
    RezervarePixeli inca = RezervarePixeli::ia(kPixeliMaxim, eu);
    EXPECT_EQ(pixeli_in_lucru(), kPixeliInLucru + kPixeliMaxim);
    // A moved reservation leaves its source at 0 pixels and the total unchanged.
    RezervarePixeli mutat = std::move(inca);
    EXPECT_EQ(inca.pixeli(), 0u);
    EXPECT_EQ(pixeli_in_lucru(), kPixeliInLucru + kPixeliMaxim) << "moving keeps one share";
    // Assigning an empty reservation gives its pixels back.
    mutat = RezervarePixeli();
    EXPECT_EQ(pixeli_in_lucru(), kPixeliInLucru);

    // The count is the owner's, not the thread's: on another thread it does
    // not wait on itself either.
    std::atomic<bool> fara_asteptare{false};
    // Same owner, different thread: the take must not block even though the budget is full.
    std::thread acelasi([&] {
      RezervarePixeli r = RezervarePixeli::ia(kPixeliMaxim, eu);
      fara_asteptare = true;
    });
    // Waits up to 1000 × 10 ms = 10 s for the thread to report.
    for (int i = 0; i < 1000 && !fara_asteptare; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(fara_asteptare);
    if (!fara_asteptare) plin = RezervarePixeli();  // so that the test fails instead of hanging
    acelasi.join();
    ASSERT_EQ(pixeli_in_lucru(), kPixeliInLucru);

    // Another owner waits until its picture fits.
    std::atomic<bool> luat{false};
    // A different owner, which must block while the budget is full.
    std::thread altul([&] {
      DetinatorPixeli el;
      RezervarePixeli r = RezervarePixeli::ia(kPixeliMaxim, el);
      luat = true;
    });
    EXPECT_FALSE(luat) << "the budget is full";
    // Freeing the full share lets the waiting take go through, so join returns.
    plin = RezervarePixeli();
    altul.join();
    EXPECT_TRUE(luat);
  }
  EXPECT_EQ(pixeli_in_lucru(), 0u);
}

// Once an owner's share is released, even on another thread, that owner holds nothing. Its next
// take then waits like anyone else's.
TEST(BugetPixeli, ODataInapoiPeAltFirNuMaiScutesteDetinatorul) {
  ASSERT_EQ(pixeli_in_lucru(), 0u);
  DetinatorPixeli eu;
  // A picture decoded here and dropped on another thread.
  RezervarePixeli data_mai_departe = RezervarePixeli::ia(kPixeliInLucru, eu);
  // The reservation moves into the lambda and is dropped on that thread, leaving eu with no share.
  std::thread([r = std::move(data_mai_departe)]() mutable { r = RezervarePixeli(); }).join();
  ASSERT_EQ(pixeli_in_lucru(), 0u);

  std::atomic<bool> plin{false}, da_inapoi{false};
  // Another owner fills the budget and then holds it for 200 ms after the signal. A take that did
  // not wait would have room to happen during that time.
  std::thread altul([&] {
    DetinatorPixeli el;
    RezervarePixeli r = RezervarePixeli::ia(kPixeliInLucru, el);
    plin = true;
    while (!da_inapoi) std::this_thread::yield();
    // Time for a take that does not wait to happen first.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  });
  while (!plin) std::this_thread::yield();
  da_inapoi = true;
  {
    // This owner holds nothing now, so it waits for the other's share.
    RezervarePixeli r = RezervarePixeli::ia(kPixeliMaxim, eu);
    EXPECT_LE(pixeli_in_lucru(), kPixeliInLucru);
  }
  altul.join();
  EXPECT_EQ(pixeli_in_lucru(), 0u);
}

// imagini_utile keeps only images whose sides are both at least 60. The expectations drop 2^32 +
// 10 but keep 2^32 + 100, results that match the low 32 bits of the width, 10 and 100.
TEST(ImaginiUtile, LatureDeCelPutin60) {
  const auto cu = [](std::int64_t w, std::int64_t h) {
    ImaginePagina im;
    im.latime = w;
    im.inaltime = h;
    return im;
  };
  const std::vector<ImaginePagina> toate = {cu(59, 100),
                                            cu(100, 59),
                                            cu(60, 60),
                                            cu(-100, 100),
                                            cu((std::int64_t{1} << 32) + 100, 100),
                                            cu((std::int64_t{1} << 32) + 10, 100)};
  std::vector<std::pair<std::int64_t, std::int64_t>> pastrate;
  for (const auto& im : imagini_utile(toate)) pastrate.emplace_back(im.latime, im.inaltime);
  EXPECT_EQ(pastrate, (std::vector<std::pair<std::int64_t, std::int64_t>>{
                          {60, 60}, {(std::int64_t{1} << 32) + 100, 100}}));
}

// cod_pagina tries a page's images largest area first, keeping the listed order on equal areas. It
// passes over images that do not decode, have no code or have a side under 60, and it keeps the
// page number it was given.
TEST(CodPagina, OrdineaImaginilor) {
  using test::Forma;
  const auto im = [](const Poza& p, Forma f = Forma::Flate) {
    return imagine(test::imagine(p, f));
  };
  // A 1000×1000 image whose three stored bytes cannot decode. It is the largest, so it is tried
  // first and must be passed over.
  ImaginePagina stricata = im(test::poza_alba(1000, 1000));
  stricata.date_flux = flux({1, 2, 3});
  Poza mica = test::poza_alba(60, 60);
  // A code drawn at a size that fits 60×60, with an id ending in 7.
  test::deseneaza_cod(mica, "ZV1-CEREC-" + std::string("65A1F0C20000000000000007") + "-1-2",
                      test::Simbol::QR, 5, 5, 2);
  Poza ingusta = test::poza_alba(59, 60);
  // The same bytes under a 59-pixel width, one short of the minimum side.
  std::copy_n(mica.pixeli.begin(), 59 * 60, ingusta.pixeli.begin());

  struct Caz {
    const char* nume;
    std::vector<ImaginePagina> imagini;
    std::optional<std::uint32_t> k;
  };
  const Caz cazuri[] = {
      {"the scan before the logo listed first",
       {im(cu_cod(100, 100, 1)), im(cu_cod(600, 900, 2), Forma::JpegGri)},
       2},
      {"equal areas keep their order", {im(cu_cod(300, 300, 3)), im(cu_cod(300, 300, 4))}, 3},
      {"an image that does not decode is passed over", {stricata, im(cu_cod(300, 200, 5))}, 5},
      {"an image without a code is passed over",
       {im(test::poza_alba(900, 900)), im(cu_cod(300, 200, 6))},
       6},
      {"60 x 60 is tried", {im(mica)}, 7},
      {"59 wide is not", {im(ingusta)}, std::nullopt},
      {"no images", {}, std::nullopt},
  };
  for (const auto& c : cazuri) {
    const PaginaTeanc p = cod_pagina(17, c.imagini);
    EXPECT_EQ(p.numar_pagina, 17u) << c.nume;
    ASSERT_EQ(p.cod_gasit.has_value(), c.k.has_value()) << c.nume;
    if (c.k) {
      // Each expected id is 65A1F0C2 followed by k as 16 uppercase hex digits.
      EXPECT_EQ(p.cod_gasit->id, fmt::format("65A1F0C2{:016X}", *c.k)) << c.nume;
    }
  }
}

// The listing, on documents made by the fixture builder and then edited.
class Listare : public ::testing::Test {
 protected:
  // Builds the PDF from fixture pages and loads it into q_ from memory. octeti_ is a member so the
  // bytes last as long as the fixture.
  void incarca(const std::vector<test::PaginaTest>& pagini) {
    octeti_ = test::pdf(pagini);
    q_.setSuppressWarnings(true);
    q_.processMemoryFile("teanc", reinterpret_cast<const char*>(octeti_.data()), octeti_.size());
  }
  QPDFObjectHandle pagina(std::size_t i) {
    return QPDFPageDocumentHelper(q_).getAllPages().at(i).getObjectHandle();
  }
  // The page's /XObject dictionary, where the tests edit images named /Im0, /Im1, and so on.
  QPDFObjectHandle xobiecte(std::size_t i) {
    return pagina(i).getKey("/Resources").getKey("/XObject");
  }
  // Each call shares citite_, so streams read by an earlier listing are reused by a later one.
  std::optional<std::vector<ImaginePagina>> listeaza(std::size_t i) {
    return imaginile_paginii(q_, pagina(i).getObjGen(), citite_);
  }

  Octeti octeti_;
  QPDF q_;
  // Streams already read, kept across listeaza calls.
  FluxuriCitite citite_;
};

// An unfiltered block of latime × inaltime bytes, all 200.
test::ImagineTest bloc(std::int64_t latime, std::int64_t inaltime) {
  test::ImagineTest t;
  t.latime = latime;
  t.inaltime = inaltime;
  t.date = Octeti(static_cast<std::size_t>(latime * inaltime), 200);
  return t;
}

// The listing reads each field from the image dictionary as it stands. Filter and parameter arrays
// give names and the last filter's /K, an ICCBased array gives its name, and the bytes stay
// undecoded.
TEST_F(Listare, CampurileImaginii) {
  test::ImagineTest a = bloc(80, 60);
  a.filtru = "[/ASCII85Decode /FlateDecode]";
  a.spatiu = "[/ICCBased << /N 3 >>]";
  // The parameters' last element is the Group 4 one, so k_ccitt comes out as -1.
  a.parametri = "[null << /K -1 /Columns 1728 >>]";
  // A 10×10 image with no depth and no colour space, too small to be tried.
  test::ImagineTest b = bloc(10, 10);
  b.biti.reset();
  b.spatiu = "";
  incarca({{{a, b}}});
  const auto imagini = listeaza(0);
  ASSERT_TRUE(imagini);
  ASSERT_EQ(imagini->size(), 2u);
  const ImaginePagina& i0 = (*imagini)[0];
  // Listed in dictionary order, so [0] is the 80×60 image.
  EXPECT_EQ(i0.latime, 80);
  EXPECT_EQ(i0.inaltime, 60);
  EXPECT_EQ(i0.spatiu_culoare, "ICCBased");
  EXPECT_EQ(i0.biti_componenta, 8);
  EXPECT_EQ(i0.filtre, (std::vector<std::string>{"ASCII85Decode", "FlateDecode"}));
  EXPECT_EQ(i0.k_ccitt, -1);
  EXPECT_EQ(*i0.date_flux, std::string(a.date.begin(), a.date.end()))
      << "the stored bytes, not decoded";
  const ImaginePagina& i1 = (*imagini)[1];
  EXPECT_FALSE(i1.spatiu_culoare);
  EXPECT_FALSE(i1.biti_componenta);
  EXPECT_TRUE(i1.filtre.empty());
  EXPECT_TRUE(i1.date_flux->empty()) << "too small to be tried: not read";
}

// An image with no /BitsPerComponent gets one bit only when /ImageMask is the boolean true.
// Otherwise the depth stays unset.
TEST_F(Listare, MascaFaraBitiAreUnBit) {
  struct Caz {
    const char* nume;
    const char* masca;  // /ImageMask's value, nullptr leaves the key out
    std::optional<std::int64_t> biti;
  };
  const Caz cazuri[] = {
      {"a stencil mask", "true", 1},
      {"not a mask", "false", std::nullopt},
      {"no key", nullptr, std::nullopt},
      {"not a boolean", "1", std::nullopt},
  };
  test::ImagineTest t = bloc(80, 60);
  t.biti.reset();
  t.spatiu = "";
  // One page holding a copy of t for each case, named /Im0 onward.
  incarca({{std::vector<test::ImagineTest>(std::size(cazuri), t)}});
  auto x = xobiecte(0);
  for (std::size_t i = 0; i < std::size(cazuri); ++i)
    if (cazuri[i].masca)
      x.getKey(fmt::format("/Im{}", i))
          .getDict()
          .replaceKey("/ImageMask", QPDFObjectHandle::parse(cazuri[i].masca));
  const auto lista = listeaza(0);
  ASSERT_TRUE(lista);
  ASSERT_EQ(lista->size(), std::size(cazuri));
  for (std::size_t i = 0; i < std::size(cazuri); ++i)
    EXPECT_EQ((*lista)[i].biti_componenta, cazuri[i].biti) << cazuri[i].nume;
}

// A page of several images is searched whole, unless they claim more pixels
// together than one picture may hold.
TEST_F(Listare, CandSeCautaPaginaIntreaga) {
  struct Caz {
    const char* nume;
    std::vector<test::ImagineTest> imagini;
    bool de_randat;
  };
  test::ImagineTest urias = bloc(60, 60);
  // 60 000 × 60 000 pixels claimed for 3600 bytes, so the pair is past the cap.
  urias.latime = urias.inaltime = 60000;
  test::ImagineTest jbig2 = bloc(100, 100);
  jbig2.filtru = "/JBIG2Decode";
  const Caz cazuri[] = {
      {"one image", {bloc(100, 100)}, false},
      {"one image and a small one", {bloc(100, 100), bloc(59, 100)}, false},
      {"two images", {bloc(100, 100), bloc(100, 60)}, true},
      {"a filter not decoded here", {jbig2}, true},
      {"two images past the pixel cap", {urias, bloc(100, 100)}, false},
  };
  for (const auto& c : cazuri) {
    QPDF q;
    q.setSuppressWarnings(true);
    const Octeti o = test::pdf({{c.imagini}});
    q.processMemoryFile("teanc", reinterpret_cast<const char*>(o.data()), o.size());
    FluxuriCitite citite;
    const auto l = listeaza_pagina(
        q, QPDFPageDocumentHelper(q).getAllPages().at(0).getObjectHandle().getObjGen(), citite);
    ASSERT_TRUE(l.imagini) << c.nume;
    EXPECT_EQ(l.de_randat, c.de_randat) << c.nume;
  }
}

// k_ccitt comes from /DecodeParms, or from /DP when /DecodeParms is absent or null. From an array
// it takes the last element, and it must be a true integer.
TEST_F(Listare, ParametriiGrupului4) {
  struct Caz {
    const char* nume;
    const char* decode_parms;  // nullptr leaves the key out
    const char* dp;
    std::optional<std::int64_t> k;
  };
  const Caz cazuri[] = {
      {"dictionary", "<< /K -1 >>", nullptr, -1},
      {"/DP when /DecodeParms is absent", nullptr, "<< /K -1 >>", -1},
      {"/DecodeParms before /DP", "<< /K 0 >>", "<< /K -1 >>", 0},
      {"an array: the element of the (last) filter", "[<< /K -2 >> << /K 0 >>]", nullptr, -2},
      {"a null element is the filter's defaults, not a gap", "[null << /K -1 >>]", nullptr,
       std::nullopt},
      {"an array without a dictionary", "[5]", nullptr, std::nullopt},
      {"a null value is an absent key", "null", "<< /K -1 >>", -1},
      {"/K not an integer", "<< /K -1.0 >>", nullptr, std::nullopt},
      {"no /K", "<< /Columns 80 >>", nullptr, std::nullopt},
      {"neither key", nullptr, nullptr, std::nullopt},
  };
  std::vector<test::ImagineTest> imagini(std::size(cazuri), bloc(80, 60));
  incarca({{imagini}});
  auto x = xobiecte(0);
  for (std::size_t i = 0; i < std::size(cazuri); ++i) {
    auto d = x.getKey(fmt::format("/Im{}", i)).getDict();
    // The fixture writes its own /DecodeParms, so each case first removes it to start from none.
    d.removeKey("/DecodeParms");
    if (cazuri[i].decode_parms)
      d.replaceKey("/DecodeParms", QPDFObjectHandle::parse(cazuri[i].decode_parms));
    if (cazuri[i].dp) d.replaceKey("/DP", QPDFObjectHandle::parse(cazuri[i].dp));
  }
  const auto lista = listeaza(0);
  ASSERT_TRUE(lista);
  ASSERT_EQ(lista->size(), std::size(cazuri));
  for (std::size_t i = 0; i < std::size(cazuri); ++i)
    EXPECT_EQ((*lista)[i].k_ccitt, cazuri[i].k) << cazuri[i].nume;
}

// paleta_gri holds a grey for every index 0 to 255. Entries past HiVal repeat the last one, and a
// table that is short, too long or not a string or stream gives no palette.
TEST_F(Listare, PaletaIndexata) {
  struct Caz {
    const char* nume;
    std::string spatiu;  // %s stands for a stream holding 00 00 00 FF FF FF 80 80 80
    // Examples traced from these cases: RGB <0A141EFFFFFF> gives 18, then 255 for index 1 and 255
    // again for index 255, past HiVal 1. The grey stream with HiVal 4 gives 0, 0 and then entry 4,
    // which is 255.
    std::optional<std::array<std::uint8_t, 3>> primele;  // the grey of indices 0, 1 and 255
  };
  const Caz cazuri[] = {
      {"RGB palette as a string", "[/Indexed /DeviceRGB 1 <0A141EFFFFFF>]", {{18, 255, 255}}},
      {"grey palette in a stream, past HiVal the last entry",
       "[/Indexed /DeviceGray 4 %s]",
       {{0, 0, 255}}},
      {"ICCBased base of 3 channels", "[/Indexed [/ICCBased %s] 0 <FF0000>]", {{76, 76, 76}}},
      {"CMYK palette: 255 - K", "[/Indexed /DeviceCMYK 1 <00000000000000FF>]", {{255, 0, 0}}},
      {"palette shorter than HiVal asks", "[/Indexed /DeviceRGB 2 <FFFFFF000000>]", std::nullopt},
      {"HiVal past 255", "[/Indexed /DeviceGray 256 <00>]", std::nullopt},
      {"a lookup of another kind", "[/Indexed /DeviceGray 0 5]", std::nullopt},
  };
  std::vector<test::ImagineTest> imagini(std::size(cazuri), bloc(80, 60));
  incarca({{imagini}});
  // A nine-byte table with /N 3, so it also serves as the ICCBased base of three channels, where
  // FF0000 gives red's 76.
  auto tabel = QPDFObjectHandle::newStream(&q_, std::string("\0\0\0\xFF\xFF\xFF\x80\x80\x80", 9));
  tabel.getDict().replaceKey("/N", QPDFObjectHandle::newInteger(3));
  auto x = xobiecte(0);
  for (std::size_t i = 0; i < std::size(cazuri); ++i) {
    std::string text = cazuri[i].spatiu;
    if (auto loc = text.find("%s"); loc != std::string::npos)
      text.replace(loc, 2, fmt::format("{} 0 R", q_.makeIndirectObject(tabel).getObjectID()));
    x.getKey(fmt::format("/Im{}", i))
        .getDict()
        .replaceKey("/ColorSpace", QPDFObjectHandle::parse(&q_, text));
  }
  const auto lista = listeaza(0);
  ASSERT_TRUE(lista);
  for (std::size_t i = 0; i < std::size(cazuri); ++i) {
    const auto& paleta = (*lista)[i].paleta_gri;
    // The colour space name is Indexed in every case, even where no palette could be built.
    EXPECT_EQ((*lista)[i].spatiu_culoare, "Indexed");
    ASSERT_EQ(paleta.has_value(), cazuri[i].primele.has_value()) << cazuri[i].nume;
    if (paleta) {
      EXPECT_EQ((std::array{(*paleta)[0], (*paleta)[1], (*paleta)[255]}), *cazuri[i].primele)
          << cazuri[i].nume;
    }
  }
}

// Malformed image dictionaries make imaginile_paginii give nothing for the page, not a partial
// list. Form XObjects, odd colour spaces and resources inherited from /Parent are accepted.
TEST_F(Listare, IntrariStricateLasaPaginaFaraImagini) {
  using Editare =
      std::function<void(QPDFObjectHandle pagina, QPDFObjectHandle x, QPDFObjectHandle im)>;
  struct Caz {
    const char* nume;
    Editare editare;
    bool lista;
  };
  // Builds an edit that sets key k on the image to the parsed v, or removes k when v is null.
  const auto cheie = [](const char* k, const char* v) {
    return [=](QPDFObjectHandle, QPDFObjectHandle, QPDFObjectHandle im) {
      if (v)
        im.getDict().replaceKey(k, QPDFObjectHandle::parse(v));
      else
        im.getDict().removeKey(k);
    };
  };
  const Caz cazuri[] = {
      {"unchanged", [](auto, auto, auto) {}, true},
      {"a form XObject is passed by", cheie("/Subtype", "/Form"), true},
      {"/Subtype missing", cheie("/Subtype", nullptr), false},
      {"/Subtype not a name", cheie("/Subtype", "(Image)"), false},
      {"/Width not an integer", cheie("/Width", "80.0"), false},
      {"/Height missing", cheie("/Height", nullptr), false},
      {"/BitsPerComponent not an integer", cheie("/BitsPerComponent", "/Opt"), false},
      {"/ColorSpace array starting with a non-name", cheie("/ColorSpace", "[5 /DeviceRGB]"), false},
      {"/ColorSpace as an empty array", cheie("/ColorSpace", "[]"), true},
      {"/ColorSpace of another kind", cheie("/ColorSpace", "5"), true},
      {"/Filter array holding a non-name", cheie("/Filter", "[/FlateDecode 5]"), false},
      {"an entry that is no stream reference",
       [](auto, QPDFObjectHandle x, auto) {
         // An /XObject entry given as a direct dictionary instead of a stream.
         x.replaceKey("/Zz", QPDFObjectHandle::parse("<< /Subtype /Image >>"));
       },
       false},
      {"no /XObject",
       [](QPDFObjectHandle p, auto, auto) { p.getKey("/Resources").removeKey("/XObject"); }, false},
      {"resources inherited from the parent",
       [](QPDFObjectHandle p, auto, auto) {
         // Moves /Resources up to the parent, where the listing must find it.
         p.getKey("/Parent").replaceKey("/Resources", p.getKey("/Resources"));
         p.removeKey("/Resources");
       },
       true},
  };
  for (const auto& c : cazuri) {
    // A fresh document for each case, so one case's edits never reach the next.
    QPDF q;
    q.setSuppressWarnings(true);
    const Octeti o = test::pdf({{{bloc(80, 60)}}});
    q.processMemoryFile("teanc", reinterpret_cast<const char*>(o.data()), o.size());
    auto p = QPDFPageDocumentHelper(q).getAllPages().at(0).getObjectHandle();
    auto x = p.getKey("/Resources").getKey("/XObject");
    c.editare(p, x, x.getKey("/Im0"));
    FluxuriCitite citite;
    const auto lista = imaginile_paginii(q, p.getObjGen(), citite);
    EXPECT_EQ(lista.has_value(), c.lista) << c.nume;
  }
}

// A stream shared by two pages is read into the cache once, and both listings point at the same
// bytes.
TEST_F(Listare, UnFluxFolositDePaginiMulteECititOData) {
  incarca({{{bloc(100, 100)}}, {{bloc(100, 100)}}});
  // Page 1's /Im0 is made to reference page 0's stream.
  xobiecte(1).replaceKey("/Im0", xobiecte(0).getKey("/Im0"));
  const auto a = listeaza(0), b = listeaza(1);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->at(0).date_flux.get(), b->at(0).date_flux.get());
}

// A page's stored bytes, once no image holds them, are the buffer the next
// stream of their size is read into, with that stream's own bytes; bytes
// dropped after their listing is gone are only freed.
TEST_F(Listare, OcteteleStocateRefolosescTamponulPaginiiDinainte) {
  // Each image is 400 × 300 = 120 000 bytes. b's bytes follow i * 7 so its content differs from
  // a's.
  test::ImagineTest a = bloc(400, 300), b = bloc(400, 300), mic = bloc(400, 300);
  for (std::size_t i = 0; i < b.date.size(); ++i) b.date[i] = static_cast<std::uint8_t>(i * 7);
  mic.date.resize(1000);
  // Under Flate, mic's 1000 stored bytes are of another size than a's 120 000, so its stream
  // cannot reuse that buffer.
  mic.filtru = "/FlateDecode";  // stored bytes of another size than the picture's
  incarca({{{a}}, {{b}}, {{mic}}});
  const std::uint8_t* tampon = nullptr;
  {
    const auto p0 = listeaza(0);
    ASSERT_TRUE(p0);
    // Records where page 0's stored bytes live.
    tampon = octeti(p0->at(0).date_flux).data();
    // Clearing the cache and leaving the scope, which drops p0, means no image holds the buffer
    // any more.
    citite_.fluxuri.clear();
  }
  // Freed, the buffer would be the allocator's to give to this string first.
  std::string alta(a.date.size(), 'x');
  const auto p1 = listeaza(1);
  ASSERT_TRUE(p1);
  // Page 1 gets the same address with its own bytes, showing the buffer was kept for reuse.
  EXPECT_EQ(octeti(p1->at(0).date_flux).data(), tampon);
  EXPECT_EQ(*p1->at(0).date_flux, std::string(b.date.begin(), b.date.end()));
  const auto p2 = listeaza(2);
  ASSERT_TRUE(p2);
  EXPECT_EQ(*p2->at(0).date_flux, std::string(mic.date.begin(), mic.date.end()));
  // p1 still holds the kept buffer, so page 2 is read elsewhere.
  EXPECT_NE(octeti(p2->at(0).date_flux).data(), tampon) << "a buffer held is not handed out";

  // A copied handle keeps page 1's bytes readable after the whole cache is replaced.
  auto pastrat = p1->at(0).date_flux;
  citite_ = FluxuriCitite{};
  EXPECT_EQ(*pastrat, std::string(b.date.begin(), b.date.end()));
}

// The code of a Group 4 image found through the listing. k = 12 shows as ...0C, and the page
// number 3 passes through unchanged.
TEST_F(Listare, CodPaginiiDinDocument) {
  incarca({{{test::imagine(cu_cod(400, 300, 12), test::Forma::G4)}}});
  const auto lista = listeaza(0);
  ASSERT_TRUE(lista);
  const PaginaTeanc p = cod_pagina(3, *lista);
  EXPECT_EQ(p.numar_pagina, 3u);
  ASSERT_TRUE(p.cod_gasit);
  EXPECT_EQ(p.cod_gasit->id, "65A1F0C2000000000000000C");
}

}  // namespace
}  // namespace ziri::teanc
