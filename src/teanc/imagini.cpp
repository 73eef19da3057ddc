#include "teanc/imagini.h"

namespace ziri::teanc {

PaginaTeanc cod_pagina(std::uint32_t numar_pagina, std::span<const ImaginePagina>) {
  return PaginaTeanc{std::nullopt, numar_pagina};
}

PaginaTeanc cod_pagina(QPDF&, std::uint32_t numar_pagina, QPDFObjGen) {
  return PaginaTeanc{std::nullopt, numar_pagina};
}

std::optional<std::vector<ImaginePagina>> imaginile_paginii(QPDF&, QPDFObjGen, FluxuriCitite&) {
  return std::nullopt;
}

}  // namespace ziri::teanc
