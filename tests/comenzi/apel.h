#pragma once
// One call through the command bridge, waited for: what the page would get.

#include <chrono>
#include <future>
#include <stdexcept>
#include <string>

#include "apel/apel.h"
#include "comenzi/comenzi.h"

namespace ziri::comenzi::teste {

inline Raspuns apeleaza(StareComuna& stare, rulare::Runtime& rulare, std::string nume,
                        std::string argumente_json = "{}", bool octeti = false) {
  auto promis = std::make_shared<std::promise<Raspuns>>();
  auto viitor = promis->get_future();
  auto raspunsuri = std::make_shared<int>(0);
  Apel apel{nume, std::move(argumente_json), octeti, [promis, raspunsuri](Raspuns r) {
              // A second answer would be a bridge fault: make it loud.
              if ((*raspunsuri)++ != 0) throw std::logic_error("call answered twice");
              promis->set_value(std::move(r));
            }};
  if (!dispecer_comenzi(apel, stare, rulare)) return {false, apel::text_comanda_necunoscuta(nume)};
  if (viitor.wait_for(std::chrono::seconds(120)) != std::future_status::ready)
    throw std::runtime_error("call not answered: " + nume);
  return viitor.get();
}

}  // namespace ziri::comenzi::teste
