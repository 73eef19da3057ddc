#pragma once
// Which images a page draws, and whether its code can be searched image by
// image or needs the page drawn as a whole.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "teanc/imagini.h"

namespace ziri::teanc {

// Where one image of the list stands in the page's picture, in pixels from its top left.
struct Asezare {
  std::size_t imagine = 0;
  std::uint32_t x = 0, y = 0;
};

// A page drawn as images side by side (strips), all at one resolution,
// neither turned nor mirrored, each once, on whole pixels: their pictures put
// in place are the page's picture, with no drawing needed.
struct Compunere {
  std::uint32_t latime = 0, inaltime = 0;
  std::vector<Asezare> asezari;  // in drawing order
};

struct ListarePagina {
  std::optional<std::vector<ImaginePagina>> imagini;
  // The page's picture is not one image we decode: several useful images
  // (strips), or one under a filter not decoded here. Searching its images
  // one by one can miss a code that only the whole page shows. Never for
  // images claiming more than kPixeliMaxim pixels together: drawing decodes
  // each at its full size.
  bool de_randat = false;
  // Dots per inch of the sharpest useful image as the page shows it; 0 when unknown.
  double rezolutie = 0;
  // For a page to draw, when its images can simply be put together; their
  // stored bytes are then read whatever their size.
  std::optional<Compunere> compunere;
};

// The page's picture put together from its images, or nothing when one of
// them does not decode at its declared size or the picture is above
// kPixeliMaxim. Any thread.
std::optional<PozaGri> compune(std::span<const ImaginePagina> imagini, const Compunere& c,
                               SpatiuCautare& spatiu);

// The images of the page's resources (its own or inherited from the page
// tree) that its content draws, in the dictionary's order, then those drawn
// through form XObjects (nested too) in the order they are drawn. Inline
// images are first turned into image XObjects. When the content cannot be
// read, every image of the page's own dictionary is taken. Nothing as
// `imaginile_paginii` says. Serial use only.
ListarePagina listeaza_pagina(QPDF& document, QPDFObjGen pagina, FluxuriCitite& citite);

}  // namespace ziri::teanc
