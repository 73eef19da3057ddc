#pragma once
// Fixture builders shared by the stack tests: grey pictures with a printed
// code, image encoders (zlib, JPEG, Group 4 through libtiff) and a small PDF
// builder that puts pictures on pages as image XObjects.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class QPDF;

namespace ziri::teanc::test {

using Octeti = std::vector<std::uint8_t>;

// A grey picture: latime x inaltime bytes, rows top to bottom, 255 white.
struct Poza {
  std::uint32_t latime = 0, inaltime = 0;
  Octeti pixeli;
};

enum class Simbol { QR, DataMatrix };
enum class Colt { JosDreapta, SusStanga, SusDreapta, JosStanga, Centru };

Poza poza_alba(std::uint32_t latime, std::uint32_t inaltime);

// Draws the symbol of `text` with its top-left module at (x, y), `modul`
// pixels per module, with a quiet zone of 2 modules painted white.
void deseneaza_cod(Poza& p, const std::string& text, Simbol s, std::uint32_t x, std::uint32_t y,
                   std::uint32_t modul);
// Places the symbol at `colt` with `margine` pixels from the picture's edges.
void deseneaza_cod_la(Poza& p, const std::string& text, Simbol s, Colt colt, std::uint32_t modul,
                      std::uint32_t margine = 40);
// Side in pixels of the symbol of `text` at `modul` pixels per module.
std::uint32_t latura_cod(const std::string& text, Simbol s, std::uint32_t modul);
// 255 - v for every pixel.
void inverseaza(Poza& p);

Octeti zlib(const Octeti& date, int nivel = 6);
Octeti jpeg_gri(const Poza& p, int calitate = 90);
Octeti jpeg_rgb(const Poza& p, int calitate = 90);   // grey replicated to RGB
Octeti jpeg_cmyk(const Poza& p, int calitate = 90);  // grey carried in K
// One bit per pixel, rows padded to bytes, 1 = white (as /DeviceGray 1 bpc).
Octeti biti(const Poza& p, std::uint8_t prag = 128);
// T.6 data of the picture (black where v < prag) as libtiff's encoder writes it.
Octeti g4(const Poza& p, std::uint8_t prag = 128);
// The same from libtiff's fax coder of `compresie` (COMPRESSION_CCITTFAX3 or 4)
// with TIFF's Group 3 options (2D coding, fill bits before each end of line).
Octeti fax_libtiff(const Poza& p, int compresie, std::uint32_t optiuni_g3 = 0,
                   std::uint8_t prag = 128);

// Encoders of the lossless PDF filters, written out here so the decoding is
// checked against an independent writer. Samples are 8 bits; `componente`
// bytes a pixel.
// PNG predictor rows (/Predictor 10-15): a tag byte before every row, the
// rows cycling through None, Sub, Up, Average and Paeth.
Octeti png_predictor(const Octeti& mostre, std::uint32_t latime, std::uint32_t componente);
// TIFF predictor 2: every sample minus the same component of the pixel to its left.
Octeti tiff_predictor(const Octeti& mostre, std::uint32_t latime, std::uint32_t componente);
// LZW with 9-bit codes only (the table is cleared before it needs a tenth
// bit), valid whatever /EarlyChange says.
Octeti lzw(const Octeti& date);
Octeti run_length(const Octeti& date);
Octeti ascii_hex(const Octeti& date);
Octeti ascii85(const Octeti& date);

// One image XObject of a page. `filtru` and `parametri` are PDF syntax put
// after /Filter and /DecodeParms ("" leaves the key out).
struct ImagineTest {
  std::int64_t latime = 0, inaltime = 0;
  std::optional<std::int64_t> biti = 8;
  std::string spatiu = "/DeviceGray";
  std::string filtru;
  std::string parametri;
  Octeti date;
};

struct PaginaTest {
  std::vector<ImagineTest> imagini;
  int rotire = 0;
};

// The PDF of these pages (A4 media box, every image drawn over the page).
Octeti pdf(const std::vector<PaginaTest>& pagini);
// The bytes of `q` as written, streams kept as they are stored.
Octeti scrie(QPDF& q);

// Convenience: a grey picture as one raw, Flate, JPEG or G4 image.
enum class Forma { Brut, Flate, JpegGri, JpegRgb, JpegCmyk, G4 };
ImagineTest imagine(const Poza& p, Forma f);

// A page of w x h with the code of piece k (page n of N) at `colt`.
PaginaTest pagina_cu_cod(std::uint32_t k, std::uint32_t n, std::uint32_t N, Forma f,
                         Colt colt = Colt::JosDreapta, Simbol s = Simbol::QR, std::uint32_t w = 700,
                         std::uint32_t h = 1000);
// Every storage form, every corner and the middle, both symbologies; page i
// (from 1) carries the code of piece i, page 1 of 1, so a mix-up of pages
// shows. `descrieri` gets what each page is.
std::vector<PaginaTest> paginile_matricei(std::vector<std::string>& descrieri);

// A piece code text for type `tip`, an id derived from `k`, page n of N.
std::string cod(const std::string& tip, std::uint32_t k, std::uint32_t n, std::uint32_t N);
std::string id_din(std::uint32_t k);

}  // namespace ziri::teanc::test

#include <ostream>

#include "teanc/cod_piesa.h"

namespace ziri::teanc {
// Readable gtest output for the records.
void PrintTo(const CodPagina& c, std::ostream* o);
void PrintTo(const PaginaTeanc& p, std::ostream* o);
}  // namespace ziri::teanc
