#pragma once
// Page images of a scanned stack and their grey pictures.
//
// Two steps, because one qpdf document must not be used from two threads:
// `imaginile_paginii` lists a page's images and copies out their stored bytes
// (serially, on the thread that owns the document); `cod_pagina` then decodes
// and searches them on any thread, touching no PDF object. Every decoded size
// is checked against kPixeliMaxim before memory is reserved, so a hostile
// image (a 200-byte G4 stream claiming 60,000 × 60,000 pixels, an inflate
// bomb) is passed over instead of exhausting memory. The pictures being
// searched at once draw on one shared pixel budget, so eight workers on eight
// huge pages do not hold eight huge pictures together.

#ifndef POINTERHOLDER_TRANSITION
#define POINTERHOLDER_TRANSITION 4  // qpdf 11: std::shared_ptr throughout
#endif
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjGen.hh>
#include <span>
#include <string>
#include <vector>

#include "teanc/buget_pixeli.h"
#include "teanc/cod_piesa.h"
#include "teanc/spatiu_cautare.h"

namespace ziri::teanc {

// Most bytes the filters of one image may decode to, counting what is not kept.
inline constexpr std::uint64_t kInflatMaxim = std::uint64_t{1} << 30;

// One image XObject of a page, as listed. The stored bytes are shared, so a
// stream used by many pages is held once.
struct ImaginePagina {
  std::int64_t latime = 0;
  std::int64_t inaltime = 0;
  std::optional<std::string> spatiu_culoare;  // the name, or an array's first name
  std::optional<std::int64_t> biti_componenta;
  std::vector<std::string> filtre;
  std::shared_ptr<const std::string> date_flux;  // as stored, not decoded
  // The rest stands in for the stream dictionary, which cannot be read from
  // the decoding threads; all of it is resolved while the document is at hand.
  //
  // /K of the last filter's parameters (/DecodeParms, else /DP; in an array
  // the element of the last filter), absent when those parameters are not a
  // dictionary with an integer /K. A null value is an absent key; a null
  // array element is that filter's defaults (so no Group 4).
  std::optional<std::int64_t> k_ccitt;
  // /EncodedByteAlign true in the same parameters.
  bool aliniat_ccitt = false;
  // /DecodeParms (else /DP) with every reference resolved, as PDF syntax;
  // empty when absent. Handed to qpdf with the filters it decodes.
  std::string parametri;
  // For an /Indexed colour space, the grey of every index (past /HiVal the
  // last entry); absent when the palette cannot be read.
  std::optional<std::array<std::uint8_t, 256>> paleta_gri;
};

// Buffers of stored bytes that no image holds any more, for the next streams
// read: a long stack's pages reuse the memory of the pages before them
// instead of faulting in fresh memory for each. Any thread.
class TampoaneFlux {
 public:
  // An empty string with room for `marime` bytes: the smallest free one that
  // has it and not much more, else a new one.
  std::string ia(std::size_t marime);
  void pune(std::string&& tampon);

 private:
  std::mutex m_;
  std::vector<std::string> libere_;
};

// Stored bytes already read, by stream, shared across the pages of one
// document; each string goes back to `libere` when the last image holding it
// is dropped.
struct FluxuriCitite {
  std::map<QPDFObjGen, std::shared_ptr<const std::string>> fluxuri;
  std::shared_ptr<TampoaneFlux> libere = std::make_shared<TampoaneFlux>();
};

// The images the page draws (see `listeaza_pagina`). Nothing when the page
// has no /Resources /XObject dictionary (its own or inherited) or an entry is
// malformed (not a stream reference, /Subtype, /Width, /Height or
// /BitsPerComponent of the wrong kind, /ColorSpace or /Filter arrays holding
// non-names): such a page gets no code. Turns the page's inline images into
// image XObjects of the document; qpdf reads the file as it goes: serial use
// only. Stored bytes are copied only for images of at least kLaturaMinima on
// each side.
std::optional<std::vector<ImaginePagina>> imaginile_paginii(QPDF& document, QPDFObjGen pagina,
                                                            FluxuriCitite& citite);

// The page's code from its images: useful ones only, largest area first
// (stable), the first image that yields a code decides. Never fails; any
// image that cannot be decoded is passed over. Any thread, each with its own
// `spatiu`.
PaginaTeanc cod_pagina(std::uint32_t numar_pagina, std::span<const ImaginePagina> imagini,
                       SpatiuCautare& spatiu);

// Width or height as the decoders take it: negative is 0, else the low 32 bits.
std::uint32_t dimensiune(std::int64_t valoare);

// The grey picture of one image, or nothing when the image is passed over.
// A last filter DCT, JPX or CCITT (Group 3 and 4) is decoded here, on the
// bytes that qpdf gives back after undoing the filters before it. A lone Flate
// filter is inflated here in one piece, its predictor undone here (flate.h),
// the samples' buffer counted in the share until the picture is made; a stream
// longer than the picture, odd parameters and every other chain (LZW,
// RunLength, ASCIIHex, ASCII85, Flate after another filter) are decoded by
// qpdf and turned to grey as they come. A filter qpdf cannot decode, a
// decoding error or warning, a Flate stream shorter than the picture, or
// more than kInflatMaxim decoded bytes pass the image over. Predictor rows
// are bounded before anything is reserved. Waits for its share of
// kPixeliInLucru before reserving the picture.
std::optional<PozaGri> poza_gri(const ImaginePagina& imagine, SpatiuCautare& spatiu);

// The stored fields of one image stream; nothing when the entry breaks the
// listing rules. A stencil mask without /BitsPerComponent has 1. The stored
// bytes only for images of at least kLaturaMinima a side, unless `orice_marime`. Reads
// the document: serial use only.
std::optional<ImaginePagina> citeste_imaginea(QPDFObjectHandle flux, FluxuriCitite& citite,
                                              bool orice_marime = false);

}  // namespace ziri::teanc
