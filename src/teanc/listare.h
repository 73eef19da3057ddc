#pragma once
// Which images a page draws, and whether its code can be searched image by
// image or needs the page drawn as a whole.

#include <optional>
#include <vector>

#include "teanc/imagini.h"

namespace ziri::teanc {

struct ListarePagina {
  std::optional<std::vector<ImaginePagina>> imagini;
  // The page's picture is not one image we decode: several useful images
  // (strips), or one under a filter not decoded here. Searching its images
  // one by one can miss a code that only the whole page shows.
  bool de_randat = false;
  // Dots per inch of the sharpest useful image as the page shows it; 0 when unknown.
  double rezolutie = 0;
};

// The images of the page's resources (its own or inherited from the page
// tree) that its content draws, in the dictionary's order, then those drawn
// through form XObjects (nested too) in the order they are drawn. Inline
// images are first turned into image XObjects. When the content cannot be
// read, every image of the page's own dictionary is taken. Nothing as
// `imaginile_paginii` says. Serial use only.
ListarePagina listeaza_pagina(QPDF& document, QPDFObjGen pagina, FluxuriCitite& citite);

}  // namespace ziri::teanc
