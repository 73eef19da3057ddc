/*
 * Finds a page's code from its own images: images whose width or height falls below kLaturaMinima
 * are dropped, the rest are tried largest area first, and the first grey picture in which a code
 * is found ends the search. A failure on one image, out of memory included, only moves on to the
 * next, and a page with no readable code still gets a record with its number.
 */
#include <algorithm>
#include <limits>

#include "teanc/cautare_cod.h"
#include "teanc/imagini_intern.h"
#include "teanc/listare.h"

namespace ziri::teanc {

namespace {

// Saturates instead of wrapping: an overflowing product of like signs gives the largest value, so
// that image sorts first, and of unlike signs the smallest, so it sorts last.
std::int64_t arie(const ImaginePagina& im) {
  std::int64_t a = 0;
  if (__builtin_mul_overflow(im.latime, im.inaltime, &a))
    return (im.latime < 0) != (im.inaltime < 0) ? std::numeric_limits<std::int64_t>::min()
                                                : std::numeric_limits<std::int64_t>::max();
  return a;
}

}  // namespace

std::optional<std::vector<ImaginePagina>> imaginile_paginii(QPDF& document, QPDFObjGen pagina,
                                                            FluxuriCitite& citite) {
  return listeaza_pagina(document, pagina, citite).imagini;
}

// dimensiune maps a negative side to 0, so an image with a negative width or height is always
// dropped here.
std::vector<ImaginePagina> imagini_utile(std::span<const ImaginePagina> imagini) {
  std::vector<ImaginePagina> utile;
  for (const auto& im : imagini)
    if (dimensiune(im.latime) >= kLaturaMinima && dimensiune(im.inaltime) >= kLaturaMinima)
      utile.push_back(im);
  return utile;
}

PaginaTeanc cod_pagina(std::uint32_t numar_pagina, std::span<const ImaginePagina> imagini,
                       SpatiuCautare& spatiu) {
  std::vector<ImaginePagina> ordine = imagini_utile(imagini);
  // A stable sort, so images of equal area keep the order in which the page listed them.
  std::stable_sort(ordine.begin(), ordine.end(),
                   [](const auto& a, const auto& b) { return arie(a) > arie(b); });
  for (const auto& im : ordine) {
    // An image that cannot be decoded or searched, out of memory included,
    // is passed over like any other that gives no code.
    try {
      std::optional<PozaGri> poza = poza_gri(im, spatiu);
      if (!poza) continue;
      auto cod = cauta_codul(poza->pixeli, poza->latime, poza->inaltime, spatiu);
      // The pixel buffer goes back to the search space before the code is returned, so the next
      // image can reuse it.
      pastreaza_tampon(spatiu, std::move(poza->pixeli));
      if (cod) return PaginaTeanc{std::move(cod), numar_pagina};
    } catch (const std::exception&) {
    }
  }
  return PaginaTeanc{std::nullopt, numar_pagina};
}

}  // namespace ziri::teanc
