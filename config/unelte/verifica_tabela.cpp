// Build step: checks the compiled table of page files. Every script must
// decompress to bytes whose SHA-256 is a script hash of the table, and every
// script hash must belong to a served script; otherwise the build stops.
#include <fmt/format.h>

#include <set>
#include <string>

#include "config/context.h"
#include "hash_csp.h"

namespace ZIRI_SPATIU {
const ziri::context::TabelaActive& ZIRI_FUNCTIE();
}

int main() {
  const auto& tabela = ZIRI_SPATIU::ZIRI_FUNCTIE();
  std::set<std::string> declarate, calculate;
  for (const auto& h : tabela.pentru_orice_pagina)
    if (h.fel == ziri::context::FelHash::script) declarate.emplace(h.sursa);

  int erori = 0;
  for (const auto& f : tabela.fisiere) {
    auto date = tabela.get(f.cheie);
    if (!date) {
      fmt::print(stderr, "verifica_tabela: {} nu se decomprimă\n", f.cheie);
      ++erori;
      continue;
    }
    if (!f.cheie.ends_with(".js")) continue;
    auto sursa = hash_csp(*date);
    calculate.insert(sursa);
    if (!declarate.contains(sursa)) {
      fmt::print(stderr,
                 "verifica_tabela: hash-ul păstrat nu se potrivește cu scriptul servit {} ({})\n",
                 f.cheie, sursa);
      ++erori;
    }
  }
  for (const auto& d : declarate)
    if (!calculate.contains(d)) {
      fmt::print(stderr, "verifica_tabela: hash-ul {} nu aparține niciunui script servit\n", d);
      ++erori;
    }
  return erori == 0 ? 0 : 1;
}
