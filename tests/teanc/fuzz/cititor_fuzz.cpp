// The stack reader on arbitrary bytes: any input gives a record per page or
// the load error, never a crash, a hang or unbounded memory.
#include <cstddef>
#include <cstdint>
#include <span>

#include "teanc/teanc.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* date, std::size_t marime) {
  auto r = ziri::teanc::citeste_paginile(std::span(date, marime), 1);
  if (r) {
    for (std::size_t i = 0; i < r->size(); ++i)
      if ((*r)[i].numar_pagina != i + 1) __builtin_trap();
    (void)ziri::teanc::grupeaza_bucatile(*r);
  }
  return 0;
}
