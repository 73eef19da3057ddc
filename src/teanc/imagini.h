#pragma once
// Page images of a scanned stack and their grey pictures.
//
// Two steps, because one qpdf document must not be used from two threads:
// `imaginile_paginii` lists a page's images and copies out their stored bytes
// (serially, on the thread that owns the document); `cod_pagina` then decodes
// and searches them on any thread, touching no PDF object. Every decoded size
// is checked against kPixeliMaxim before memory is reserved, so a hostile
// image (a 200-byte G4 stream claiming 60,000 × 60,000 pixels, an inflate
// bomb) is passed over instead of exhausting memory.

#ifndef POINTERHOLDER_TRANSITION
#define POINTERHOLDER_TRANSITION 4  // qpdf 11: std::shared_ptr throughout
#endif
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjGen.hh>

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "teanc/cod_piesa.h"

namespace ziri::teanc {

// Largest grey picture decoded, in pixels (A3 at 720 dpi). A larger image is
// passed over before any of its memory is reserved.
inline constexpr std::uint64_t kPixeliMaxim = 100'000'000;
// Most bytes a Flate stream may inflate to, counting what is not kept.
inline constexpr std::uint64_t kInflatMaxim = std::uint64_t{1} << 30;
// The JPEG decoder's own memory limit.
inline constexpr std::uint64_t kMemorieJpeg = 512ull * 1024 * 1024;

// One image XObject of a page, as listed. The stored bytes are shared, so a
// stream used by many pages is held once.
struct ImaginePagina {
  std::int64_t latime = 0;
  std::int64_t inaltime = 0;
  std::optional<std::string> spatiu_culoare;   // the name, or an array's first name
  std::optional<std::int64_t> biti_componenta;
  std::vector<std::string> filtre;
  std::shared_ptr<const std::string> date_flux;  // as stored, not decoded
  // /K of the Group 4 parameters (/DecodeParms, else /DP; in an array the
  // first dictionary), resolved while the document was at hand; absent when
  // the parameters or an integer /K are not there. Stands in for the stream
  // dictionary, which cannot be read from the decoding threads.
  std::optional<std::int64_t> k_ccitt;
};

// A decoded picture: latime × inaltime bytes, rows top down, 0 black, 255 white.
struct PozaGri {
  std::vector<std::uint8_t> pixeli;
  std::uint32_t latime = 0;
  std::uint32_t inaltime = 0;
};

// Stored bytes already read, by stream, shared across the pages of one document.
using FluxuriCitite = std::map<QPDFObjGen, std::shared_ptr<const std::string>>;

// The page's own /Resources /XObject images in dictionary order (inherited
// resources are not consulted). Nothing when the page has no such
// dictionaries or an entry is malformed (not a stream reference, /Subtype,
// /Width, /Height or /BitsPerComponent of the wrong kind, /ColorSpace or
// /Filter arrays holding non-names): such a page gets no code. Only reads the
// document, but qpdf reads the file as it goes: serial use only. Stored
// bytes are copied only for images of at least 60 × 60.
std::optional<std::vector<ImaginePagina>> imaginile_paginii(QPDF& document, QPDFObjGen pagina,
                                                            FluxuriCitite& citite);

// The page's code from its images: useful ones only, largest area first
// (stable), the first image that yields a code decides. Never fails; any
// image that cannot be decoded is passed over. Any thread.
PaginaTeanc cod_pagina(std::uint32_t numar_pagina, std::span<const ImaginePagina> imagini);

// Both steps on the document's thread.
PaginaTeanc cod_pagina(QPDF& document, std::uint32_t numar_pagina, QPDFObjGen pagina);

// The images whose width and height (as unsigned 32-bit) are both >= 60, in order.
std::vector<ImaginePagina> imagini_utile(std::span<const ImaginePagina> imagini);

// Width or height as the decoders take it: negative is 0, else the low 32 bits.
std::uint32_t dimensiune(std::int64_t valoare);

// The grey picture of one image by its last filter (none, Flate, DCT, CCITT
// Group 4), or nothing when the image is passed over.
std::optional<PozaGri> poza_gri(const ImaginePagina& imagine);

// Samples to grey: 8 bits with 1 (default), 3 ("RGB" in the colour space
// name) or 4 ("CMYK": 255 − K) components, or 1 bit MSB first with rows
// padded to bytes. Nothing for other depths, short samples, or more than
// kPixeliMaxim pixels. Bytes past the picture are ignored.
std::optional<std::vector<std::uint8_t>> in_gri(std::span<const std::uint8_t> mostre,
                                                std::uint32_t latime, std::uint32_t inaltime,
                                                std::int64_t biti_componenta,
                                                const std::optional<std::string>& spatiu_culoare);

// One zlib stream inflated to its end, keeping at most `pastreaza` bytes.
// Nothing on an error, on data ending before the stream does, or past
// kInflatMaxim bytes of output.
std::optional<std::vector<std::uint8_t>> inflateaza(std::span<const std::uint8_t> date,
                                                    std::size_t pastreaza);

// A JPEG picture in 8-bit grey at its own size (CMYK through RGB luma).
// Nothing on a decoding error, above kPixeliMaxim or the decoder's memory limit.
std::optional<PozaGri> decodeaza_jpeg(std::span<const std::uint8_t> date);

}  // namespace ziri::teanc
