#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/task_arena.h>

#include <algorithm>
#include <new>

#include "teanc/imagini.h"
#include "teanc/pdf_intern.h"
#include "teanc/teanc.h"

namespace ziri::teanc {

namespace {

// Pages listed serially per round, then decoded in parallel. A round holds
// the stored image bytes of its pages only, so a large stack is never copied
// out whole; several pages per worker keep the workers busy across the round.
constexpr std::size_t kPaginiPeLucrator = 4;

struct PaginaListata {
  std::uint32_t numar = 0;
  std::optional<std::vector<ImaginePagina>> imagini;
};

PaginaTeanc citeste_una(const PaginaListata& p) {
  try {
    if (p.imagini) return cod_pagina(p.numar, *p.imagini);
  } catch (...) {
    // bad_alloc included: the page only gets no code.
  }
  return PaginaTeanc{std::nullopt, p.numar};
}

}  // namespace

std::expected<std::vector<PaginaTeanc>, EroareTeanc> citeste_paginile(
    std::span<const std::uint8_t> octeti, std::size_t lucratori) {
  QPDF document;
  auto incarcat = incarca_teancul(document, octeti);
  if (!incarcat) return std::unexpected(incarcat.error());
  const auto& harta = *incarcat;

  std::vector<PaginaTeanc> rezultat(harta.size());
  auto citeste_tot = [&] {
    const std::size_t runda =
        std::max<std::size_t>(1, kPaginiPeLucrator * static_cast<std::size_t>(
                                     tbb::this_task_arena::max_concurrency()));
    FluxuriCitite citite;
    std::vector<PaginaListata> listate;
    for (std::size_t inceput = 0; inceput < harta.size(); inceput += runda) {
      const std::size_t sfarsit = std::min(harta.size(), inceput + runda);
      listate.clear();
      // qpdf reads the file as it resolves objects: one thread only.
      for (std::size_t i = inceput; i < sfarsit; ++i) {
        PaginaListata p{static_cast<std::uint32_t>(i + 1), std::nullopt};
        try {
          p.imagini = imaginile_paginii(document, harta[i].getObjGen(), citite);
        } catch (...) {
          p.imagini.reset();
        }
        listate.push_back(std::move(p));
      }
      tbb::parallel_for(std::size_t{0}, listate.size(), [&](std::size_t j) {
        rezultat[inceput + j] = citeste_una(listate[j]);
      });
      // Stored bytes shared across pages stay cached only within a round.
      citite.clear();
    }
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
