#include <algorithm>
#include <nlohmann/json.hpp>

#include "teanc/teanc.h"

namespace ziri::teanc {

TeancCitit grupeaza_bucatile(std::span<const PaginaTeanc> pagini) {
  TeancCitit t;
  t.pagini = static_cast<std::uint32_t>(pagini.size());
  // Per piece, the printed number of each coded page and where it stands in
  // the piece's pages: a piece is complete only when they agree.
  struct Codata {
    std::size_t pozitie;
    std::uint32_t numar;
  };
  std::vector<std::vector<Codata>> codate;
  // An index, not a pointer: the list grows while a piece is current.
  std::optional<std::size_t> curenta;
  // Printed number of the last page placed in the current piece whose number
  // is known: the last coded page's plus the uncoded pages taken since. An
  // uncoded page may only be the page right after it, so a document whose last
  // page was read never swallows the next document's unread first page.
  std::uint64_t ultimul_numar = 0;
  // For each uncoded page, the coded page that ends its run of uncoded pages,
  // if that page's document may claim it: the run's last n - 1 pages before a
  // page printed n can be that document's pages 1 ... n - 1.
  std::vector<const CodPagina*> revendicata_de(pagini.size(), nullptr);
  {
    const CodPagina* urmatorul = nullptr;
    std::uint64_t distanta = 0;
    for (std::size_t i = pagini.size(); i-- > 0;) {
      if (pagini[i].cod_gasit) {
        urmatorul = &*pagini[i].cod_gasit;
        distanta = 0;
      } else if (urmatorul && ++distanta < urmatorul->pagina) {
        revendicata_de[i] = urmatorul;
      }
    }
  }
  for (std::size_t k = 0; k < pagini.size(); ++k) {
    const PaginaTeanc& p = pagini[k];
    if (p.cod_gasit) {
      const auto& c = *p.cod_gasit;
      auto gasita = std::find_if(t.bucati.begin(), t.bucati.end(),
                                 [&](const Bucata& b) { return b.tip == c.tip && b.id == c.id; });
      if (gasita == t.bucati.end()) {
        t.bucati.push_back(
            Bucata{c.tip, c.id, eticheta_tip(c.tip).value_or(c.tip), {}, c.total, false});
        codate.emplace_back();
        gasita = std::prev(t.bucati.end());
      }
      const auto i = static_cast<std::size_t>(gasita - t.bucati.begin());
      if (std::find(gasita->pagini.begin(), gasita->pagini.end(), p.numar_pagina) ==
          gasita->pagini.end()) {
        gasita->pagini.push_back(p.numar_pagina);
        codate[i].push_back({gasita->pagini.size(), c.pagina});
      }
      curenta = i;
      ultimul_numar = c.pagina;
      continue;
    }
    if (curenta) {
      auto& b = t.bucati[*curenta];
      // A page the next document may also claim could be either's: it is
      // given to neither, and never handed forward.
      const CodPagina* alta = revendicata_de[k];
      const bool disputata = alta && !(alta->tip == b.tip && alta->id == b.id);
      if (static_cast<std::uint32_t>(b.pagini.size()) < b.total_asteptat &&
          ultimul_numar + 1 <= b.total_asteptat && !disputata) {
        b.pagini.push_back(p.numar_pagina);
        ++ultimul_numar;
        continue;
      }
    }
    t.nerepartizate.push_back(p.numar_pagina);
  }
  for (std::size_t i = 0; i < t.bucati.size(); ++i) {
    auto& b = t.bucati[i];
    b.complet = static_cast<std::uint32_t>(b.pagini.size()) == b.total_asteptat &&
                std::all_of(codate[i].begin(), codate[i].end(),
                            [](const Codata& c) { return c.pozitie == c.numar; });
  }
  return t;
}

std::expected<std::string, EroareTeanc> serializeaza_teancul(TeancCitit teanc) {
  using Json = nlohmann::ordered_json;
  try {
    Json bucati = Json::array();
    for (auto& b : teanc.bucati)
      bucati.push_back(Json{{"tip", std::move(b.tip)},
                            {"id", std::move(b.id)},
                            {"eticheta", std::move(b.eticheta)},
                            {"pagini", std::move(b.pagini)},
                            {"total_asteptat", b.total_asteptat},
                            {"complet", b.complet}});
    Json j{{"pagini", teanc.pagini},
           {"bucati", std::move(bucati)},
           {"nerepartizate", std::move(teanc.nerepartizate)}};
    return j.dump();
  } catch (const std::exception& e) {
    return std::unexpected(EroareTeanc{EroareTeanc::Serializare{e.what()}});
  }
}

}  // namespace ziri::teanc
