// The program's start-up pieces and real command handler around a test page
// of its own. Every call the handler receives is written to the report
// file, one JSON line each; the page's "test_raport" calls carry its results.
#include <fstream>
#include <nlohmann/json.hpp>

#include "lib/lib.h"

namespace ziri_test {
const ziri::context::TabelaActive& tabela_pagina_test();
}

int main(int argc, char** argv) {
  using namespace ziri;
  if (argc != 2) return 2;
  static std::ofstream raport(argv[1], std::ios::app);

  shell::Constructor constructor;
  constructor.plugin(shell::plugin_dialog())
      .plugin(shell::plugin_shell())
      .la_pornire(lib::la_pornire);
  constructor.comenzi([](shell::Apel apel, shell::Aplicatie& aplicatie) {
    if (apel.nume == "test_raport") {
      raport << apel.argumente << "\n" << std::flush;
      return apel.rezolva({true, "null"});
    }
    if (apel.nume == "test_text_invalid")  // an error text that is not UTF-8
      return apel.rezolva({false, "fișier \xff.pdf"});
    raport << nlohmann::json{{"apel", apel.nume}}.dump() << "\n" << std::flush;
    lib::trateaza_apel(std::move(apel), aplicatie);
  });
  auto eroare = constructor.ruleaza(lib::context_pe_firul_lui(ziri_test::tabela_pagina_test()));
  lib::oprire_fatala("aplicația nu a putut porni: " + eroare);
}
