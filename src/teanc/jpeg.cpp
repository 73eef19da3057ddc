#include "teanc/jpeg.h"

#include <jpeglib.h>

#include <algorithm>
#include <csetjmp>
#include <new>

#include "teanc/imagini_intern.h"

namespace ziri::teanc {

namespace {

// libjpeg reports fatal errors through a callback that must not return.
struct ErorileJpeg {
  jpeg_error_mgr mgr;
  std::jmp_buf salt;
};

[[noreturn]] void la_eroare_jpeg(j_common_ptr c) {
  std::longjmp(reinterpret_cast<ErorileJpeg*>(c->err)->salt, 1);
}
void fara_mesaj(j_common_ptr) {}

// Rows asked of libjpeg a call: it gives back up to an MCU row's worth.
constexpr JDIMENSION kRanduriJpeg = 16;

// Between setjmp and longjmp only C frames of libjpeg run, and nothing here
// with a destructor is created after the setjmp.
bool decodeaza_jpeg_in(std::span<const std::uint8_t> date, jpeg_decompress_struct& d,
                       ErorileJpeg& erori, PozaGri& poza, Pixeli& linii, SpatiuCautare& spatiu) {
  if (setjmp(erori.salt)) return false;
  jpeg_mem_src(&d, date.data(), static_cast<unsigned long>(date.size()));
  jpeg_read_header(&d, TRUE);
  if (std::uint64_t{d.image_width} * d.image_height > kPixeliMaxim) return false;
  poza.rezervare =
      RezervarePixeli::ia(std::uint64_t{d.image_width} * d.image_height, spatiu.pixeli);
  d.mem->max_memory_to_use = static_cast<long>(kMemorieJpeg);
  // libjpeg has no CMYK-to-grey conversion; K alone carries the grey, as for
  // raw four-component samples (an Adobe-inverted file comes out inverted
  // and is read by the inverted pass of the code search).
  const bool cmyk = d.jpeg_color_space == JCS_CMYK || d.jpeg_color_space == JCS_YCCK;
  d.out_color_space = cmyk ? JCS_CMYK : JCS_GRAYSCALE;
  jpeg_start_decompress(&d);
  poza.latime = d.output_width;
  poza.inaltime = d.output_height;
  poza.pixeli = ia_tampon(spatiu);
  poza.pixeli.resize(std::size_t{poza.latime} * poza.inaltime);  // every row is written
  const std::size_t latime = poza.latime;
  if (cmyk) linii.resize(latime * 4 * kRanduriJpeg);
  JSAMPROW randuri[kRanduriJpeg];
  while (d.output_scanline < d.output_height) {
    const JDIMENSION primul = d.output_scanline;
    const JDIMENSION cate = std::min(kRanduriJpeg, d.output_height - primul);
    std::uint8_t* poza_de_la = poza.pixeli.data() + std::size_t{primul} * latime;
    for (JDIMENSION k = 0; k < cate; ++k)
      randuri[k] = cmyk ? linii.data() + k * latime * 4 : poza_de_la + k * latime;
    const JDIMENSION citite = jpeg_read_scanlines(&d, randuri, cate);
    if (citite == 0) return false;
    if (cmyk)
      for (std::size_t i = 0; i < citite * latime; ++i)
        poza_de_la[i] = static_cast<std::uint8_t>(255 - linii[4 * i + 3]);
  }
  return true;
}

}  // namespace

std::optional<PozaGri> decodeaza_jpeg(std::span<const std::uint8_t> date, SpatiuCautare& spatiu) {
  jpeg_decompress_struct d{};
  ErorileJpeg erori{};
  d.err = jpeg_std_error(&erori.mgr);
  erori.mgr.error_exit = la_eroare_jpeg;
  erori.mgr.output_message = fara_mesaj;
  PozaGri poza;
  Pixeli linii;
  if (setjmp(erori.salt)) return std::nullopt;  // jpeg_create_decompress failed
  jpeg_create_decompress(&d);
  bool bun = false;
  try {
    bun = decodeaza_jpeg_in(date, d, erori, poza, linii, spatiu);
  } catch (const std::bad_alloc&) {
    bun = false;
  }
  jpeg_destroy_decompress(&d);
  if (!bun) return std::nullopt;
  return poza;
}

}  // namespace ziri::teanc
