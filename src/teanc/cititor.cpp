#include <oneapi/tbb/enumerable_thread_specific.h>
#include <oneapi/tbb/parallel_pipeline.h>
#include <oneapi/tbb/task_arena.h>

#include <algorithm>
#include <new>

#include "teanc/cautare_cod.h"
#include "teanc/imagini.h"
#include "teanc/listare.h"
#include "teanc/pdf_intern.h"
#include "teanc/randare.h"
#include "teanc/teanc.h"

namespace ziri::teanc {

namespace {

// Pages in flight per worker: listed by the serial stage and not yet
// searched. Each holds only its stored image bytes (the decoded pictures are
// bounded by the pixel budget), and two per worker keep every worker busy
// while the serial stage runs ahead.
constexpr std::size_t kPaginiPeLucrator = 2;

struct PaginaListata {
  std::uint32_t numar = 0;
  ListarePagina listare;
};

// Image by image first; a page whose picture is more than one image is then
// searched whole, so a code across two strips is read too.
PaginaTeanc citeste_una(const PaginaListata& p, RandarePagini& randare, SpatiuCautare& spatiu) {
  try {
    if (!p.listare.imagini) return PaginaTeanc{std::nullopt, p.numar};
    PaginaTeanc gasit = cod_pagina(p.numar, *p.listare.imagini, spatiu);
    if (gasit.cod_gasit || !p.listare.de_randat) return gasit;
    // Strips side by side are put together; anything else is drawn by poppler.
    std::optional<PozaGri> poza;
    if (p.listare.compunere) poza = compune(*p.listare.imagini, *p.listare.compunere, spatiu);
    if (!poza) poza = randare.randeaza(p.numar - 1, p.listare.rezolutie, spatiu.pixeli);
    if (poza)
      return PaginaTeanc{cauta_codul(poza->pixeli, poza->latime, poza->inaltime, spatiu), p.numar};
  } catch (...) {
    // bad_alloc included: the page only gets no code.
  }
  return PaginaTeanc{std::nullopt, p.numar};
}

// Stored bytes shared by several pages are read once while some page in
// flight still holds them; bytes only the cache holds are let go, so the
// cache never holds more than the pages in flight use.
void uita_nefolosite(FluxuriCitite& citite) {
  std::erase_if(citite.fluxuri,
                [](const auto& intrare) { return intrare.second.use_count() == 1; });
}

}  // namespace

std::expected<std::vector<PaginaTeanc>, EroareTeanc> citeste_paginile(
    std::span<const std::uint8_t> octeti, std::size_t lucratori) {
  QPDF document;
  auto incarcat = incarca_teancul(document, octeti);
  if (!incarcat) return std::unexpected(incarcat.error());
  const auto& harta = *incarcat;

  std::vector<PaginaTeanc> rezultat(harta.size());
  RandarePagini randare(octeti);
  // One serial stage lists the pages (qpdf reads the file as it resolves
  // objects: one thread only), while the other workers decode and search the
  // pages listed before: no worker waits for a whole batch to end. Each
  // record goes to its page's place, so the order of finishing plays no part.
  auto citeste_tot = [&] {
    const std::size_t in_zbor = std::max<std::size_t>(
        2, kPaginiPeLucrator * static_cast<std::size_t>(tbb::this_task_arena::max_concurrency()));
    FluxuriCitite citite;
    // Each worker's buffers, made on its first page and reused on the rest.
    tbb::enumerable_thread_specific<SpatiuCautare> spatii;
    std::size_t urmatoarea = 0;
    tbb::parallel_pipeline(
        in_zbor, tbb::make_filter<void, PaginaListata>(
                     tbb::filter_mode::serial_in_order,
                     [&](tbb::flow_control& control) {
                       if (urmatoarea == harta.size()) {
                         control.stop();
                         return PaginaListata{};
                       }
                       const std::size_t i = urmatoarea++;
                       PaginaListata p{static_cast<std::uint32_t>(i + 1), {}};
                       if (citite.fluxuri.size() >= in_zbor) uita_nefolosite(citite);
                       try {
                         p.listare = listeaza_pagina(document, harta[i].getObjGen(), citite);
                       } catch (...) {
                         p.listare = {};
                       }
                       return p;
                     }) &
                     tbb::make_filter<PaginaListata, void>(
                         tbb::filter_mode::parallel, [&](const PaginaListata& p) {
                           rezultat[p.numar - 1] = citeste_una(p, randare, spatii.local());
                         }));
  };
  if (lucratori == 0) {
    citeste_tot();
  } else {
    tbb::task_arena arena(static_cast<int>(std::min<std::size_t>(lucratori, 1024)));
    arena.execute(citeste_tot);
  }
  return rezultat;
}

}  // namespace ziri::teanc
