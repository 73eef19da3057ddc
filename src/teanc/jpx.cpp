/*
 * Decodes a JPEG 2000 picture held in memory with OpenJPEG and reduces it to one 8-bit grey plane.
 * The bytes reach OpenJPEG through a stream whose read, skip and seek callbacks move one position
 * over the span. Only the header is read at first, so the size limits are checked and the pixel
 * reservation is taken before the full decode. After decoding, each pixel is mixed from the
 * full-size components, with every sample first brought to 8 bits.
 */
#include "teanc/jpx.h"

#include <openjpeg.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace ziri::teanc {

namespace {

// Read position over the caller's bytes; every callback below keeps poz within date.size().
struct Sursa {
  std::span<const std::uint8_t> date;
  std::size_t poz = 0;
};

// Copies up to n bytes from the position and advances. At the end it returns (OPJ_SIZE_T)-1, which
// OpenJPEG takes as end of stream, rather than 0.
OPJ_SIZE_T citeste(void* tampon, OPJ_SIZE_T n, void* u) {
  auto& s = *static_cast<Sursa*>(u);
  const std::size_t ramas = s.date.size() - s.poz;
  if (ramas == 0) return static_cast<OPJ_SIZE_T>(-1);
  const std::size_t luat = std::min<std::size_t>(n, ramas);
  std::memcpy(tampon, s.date.data() + s.poz, luat);
  s.poz += luat;
  return luat;
}

// Skips forward only and stops at the end of the data: with 10 bytes left, a skip of 50 moves 10
// and returns 10. A backward skip is refused with -1.
OPJ_OFF_T sari(OPJ_OFF_T n, void* u) {
  auto& s = *static_cast<Sursa*>(u);
  if (n < 0) return -1;
  const std::size_t luat =
      std::min<std::size_t>(static_cast<std::size_t>(n), s.date.size() - s.poz);
  s.poz += luat;
  return static_cast<OPJ_OFF_T>(luat);
}

// Absolute seek. A position equal to the size is accepted and leaves the reader at the end; a
// negative position or one past the end fails.
OPJ_BOOL cauta(OPJ_OFF_T poz, void* u) {
  auto& s = *static_cast<Sursa*>(u);
  if (poz < 0 || static_cast<std::uint64_t>(poz) > s.date.size()) return OPJ_FALSE;
  s.poz = static_cast<std::size_t>(poz);
  return OPJ_TRUE;
}

// Discards OpenJPEG's messages, so a damaged file prints nothing.
void tacut(const char*, void*) {}

// Deleters that release each OpenJPEG object on every early return of decodeaza_jpx.
struct FaraCodec {
  void operator()(opj_codec_t* c) const { opj_destroy_codec(c); }
};
struct FaraFlux {
  void operator()(opj_stream_t* f) const { opj_stream_destroy(f); }
};
struct FaraImagine {
  void operator()(opj_image_t* i) const { opj_image_destroy(i); }
};

// A sample of `c` scaled to 8 bits.
std::uint8_t in_8_biti(const opj_image_comp_t& c, std::size_t i) {
  // Signed samples are raised by half their range so they start at 0, then clamped to prec bits.
  // Deeper samples keep their top 8 bits (12-bit 4095 >> 4 = 255). Shallower ones are stretched,
  // so a 4-bit 7 becomes 7 × 255 / 15 = 119 and a 1-bit 1 becomes 255. The caller keeps prec
  // within 1..31, so the shifts stay defined.
  std::int64_t v = c.data[i];
  if (c.sgnd) v += std::int64_t{1} << (c.prec - 1);
  const std::int64_t maxim = (std::int64_t{1} << c.prec) - 1;
  v = std::clamp<std::int64_t>(v, 0, maxim);
  if (c.prec >= 8) return static_cast<std::uint8_t>(v >> (c.prec - 8));
  return static_cast<std::uint8_t>(v * 255 / maxim);
}

}  // namespace

std::optional<PozaGri> decodeaza_jpx(std::span<const std::uint8_t> date,
                                     DetinatorPixeli& detinator) {
  // A JP2 file opens with its signature box; anything else is read as a codestream.
  static constexpr std::uint8_t kSemnatura[] = {0, 0, 0, 0x0C, 'j', 'P', ' ', ' '};
  const bool jp2 = date.size() >= sizeof kSemnatura &&
                   std::equal(std::begin(kSemnatura), std::end(kSemnatura), date.begin());
  std::unique_ptr<opj_codec_t, FaraCodec> codec(
      opj_create_decompress(jp2 ? OPJ_CODEC_JP2 : OPJ_CODEC_J2K));
  if (!codec) return std::nullopt;
  opj_set_error_handler(codec.get(), tacut, nullptr);
  opj_set_warning_handler(codec.get(), tacut, nullptr);
  opj_set_info_handler(codec.get(), tacut, nullptr);
  opj_dparameters_t parametri;
  opj_set_default_decoder_parameters(&parametri);
  if (!opj_setup_decoder(codec.get(), &parametri)) return std::nullopt;

  Sursa sursa{date, 0};
  // The stream reads in 64 KiB chunks. sursa is declared before flux, so it outlives every
  // callback the stream makes.
  std::unique_ptr<opj_stream_t, FaraFlux> flux(opj_stream_create(1 << 16, OPJ_TRUE));
  if (!flux) return std::nullopt;
  opj_stream_set_user_data(flux.get(), &sursa, nullptr);
  opj_stream_set_user_data_length(flux.get(), date.size());
  opj_stream_set_read_function(flux.get(), citeste);
  opj_stream_set_skip_function(flux.get(), sari);
  opj_stream_set_seek_function(flux.get(), cauta);

  opj_image_t* citita = nullptr;
  // Only the header is read here. The image it allocates is owned from the next line on, so any
  // later return frees it.
  if (!opj_read_header(flux.get(), codec.get(), &citita)) return std::nullopt;
  std::unique_ptr<opj_image_t, FaraImagine> imagine(citita);
  if (imagine->x1 <= imagine->x0 || imagine->y1 <= imagine->y0 || imagine->numcomps == 0)
    return std::nullopt;
  const std::uint32_t latime = imagine->x1 - imagine->x0, inaltime = imagine->y1 - imagine->y0;
  const std::uint64_t n = std::uint64_t{latime} * inaltime;
  // Both limits are checked before any sample is decoded: 10000 × 10000 pixels with three
  // components would need 1.2e9 bytes of 32-bit samples, which is over kMemorieJpx.
  if (n > kPixeliMaxim || n * imagine->numcomps * sizeof(OPJ_INT32) > kMemorieJpx)
    return std::nullopt;
  // The pixel reservation is taken against the owner before the long decode runs.
  PozaGri poza{RezervarePixeli::ia(n, detinator), {}, latime, inaltime};
  if (!opj_decode(codec.get(), flux.get(), imagine.get()) ||
      !opj_end_decompress(codec.get(), flux.get()))
    return std::nullopt;

  // Components at the picture's full size; a subsampled one cannot be mixed in.
  const auto intreaga = [&](std::uint32_t i) {
    const opj_image_comp_t& c = imagine->comps[i];
    return c.data && c.w == latime && c.h == inaltime && c.prec >= 1 && c.prec <= 31;
  };
  const std::uint32_t nc = imagine->numcomps;
  if (!intreaga(0)) return std::nullopt;
  // sYCC, or three components with a subsampled second or third, falls through to the first
  // component alone, which for sYCC is Y.
  const bool rgb = nc == 3 && imagine->color_space != OPJ_CLRSPC_SYCC && intreaga(1) && intreaga(2);
  // Four components use only K, inverted; C, M and Y are ignored.
  const bool cmyk = nc == 4 && intreaga(3);
  poza.pixeli.resize(n);
  const auto& c0 = imagine->comps[0];
  for (std::size_t i = 0; i < n; ++i) {
    if (rgb) {
      const unsigned r = in_8_biti(c0, i), g = in_8_biti(imagine->comps[1], i),
                     b = in_8_biti(imagine->comps[2], i);
      // Integer luma with weights 299/587/114: pure red 255 gives 76.
      poza.pixeli[i] = static_cast<std::uint8_t>((299 * r + 587 * g + 114 * b) / 1000);
    } else if (cmyk) {
      poza.pixeli[i] = static_cast<std::uint8_t>(255 - in_8_biti(imagine->comps[3], i));
    } else {
      poza.pixeli[i] = in_8_biti(c0, i);
    }
  }
  return poza;
}

}  // namespace ziri::teanc
