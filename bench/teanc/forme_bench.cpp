// The reader on one worker over each storage form of a page: a page read
// image by image (one image, forms, inline images, Group 3, JPEG 2000) against
// one drawn whole (strips). Time per page; the stacks are two pages each.
#include <benchmark/benchmark.h>

#include <stdexcept>

#include "comun/forme.h"
#include "teanc/teanc.h"

namespace {

using namespace ziri::teanc;

const std::vector<test::TeancForma>& teancurile() {
  static std::vector<std::string> lipsa;
  static const std::vector<test::TeancForma> t = test::teancurile_formelor(lipsa);
  return t;
}

void BM_forma(benchmark::State& st, std::size_t i) {
  const auto& t = teancurile().at(i);
  std::size_t citite = 0;
  for (auto _ : st) {
    const auto r = citeste_paginile(t.pdf, 1);
    if (!r) throw std::runtime_error(t.nume);
    citite = 0;
    for (const auto& p : *r) citite += p.cod_gasit ? 1 : 0;
  }
  st.SetLabel(t.nume);
  st.counters["pagini_citite"] = static_cast<double>(citite);
  st.counters["s_pe_pagina"] =
      benchmark::Counter(static_cast<double>(st.iterations() * t.coduri.size()),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

const bool inregistrate = [] {
  for (std::size_t i = 0; i < teancurile().size(); ++i)
    benchmark::RegisterBenchmark(("BM_forma/" + std::to_string(i)).c_str(),
                                 [i](benchmark::State& st) { BM_forma(st, i); })
        ->Unit(benchmark::kMillisecond)
        ->MeasureProcessCPUTime()
        ->UseRealTime();
  return true;
}();

}  // namespace

BENCHMARK_MAIN();
