#include <algorithm>
#include <nlohmann/json.hpp>

#include "teanc/teanc.h"

namespace ziri::teanc {

TeancCitit grupeaza_bucatile(std::span<const PaginaTeanc> pagini) {
  TeancCitit t;
  t.pagini = static_cast<std::uint32_t>(pagini.size());
  // An index, not a pointer: the list grows while a piece is current.
  std::optional<std::size_t> curenta;
  for (const auto& p : pagini) {
    if (p.cod_gasit) {
      const auto& c = *p.cod_gasit;
      auto gasita = std::find_if(t.bucati.begin(), t.bucati.end(),
                                 [&](const Bucata& b) { return b.tip == c.tip && b.id == c.id; });
      if (gasita == t.bucati.end()) {
        t.bucati.push_back(Bucata{c.tip, c.id, eticheta_tip(c.tip).value_or(c.tip), {},
                                  c.total, false});
        gasita = std::prev(t.bucati.end());
      }
      if (std::find(gasita->pagini.begin(), gasita->pagini.end(), p.numar_pagina) ==
          gasita->pagini.end())
        gasita->pagini.push_back(p.numar_pagina);
      curenta = static_cast<std::size_t>(gasita - t.bucati.begin());
    } else if (curenta && static_cast<std::uint32_t>(t.bucati[*curenta].pagini.size()) <
                              t.bucati[*curenta].total_asteptat) {
      t.bucati[*curenta].pagini.push_back(p.numar_pagina);
    } else {
      t.nerepartizate.push_back(p.numar_pagina);
    }
  }
  for (auto& b : t.bucati)
    b.complet = static_cast<std::uint32_t>(b.pagini.size()) == b.total_asteptat;
  return t;
}

std::expected<std::string, std::string> serializeaza_teancul(TeancCitit teanc) {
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
    return std::unexpected(std::string(e.what()));
  }
}

}  // namespace ziri::teanc
