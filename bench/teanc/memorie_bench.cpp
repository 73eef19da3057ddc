// Peak resident memory of the stack reader on huge pages: 16 white Group 4
// pages of 9999 × 9999 pixels (a few KB on disk, 100 MB each decoded), read
// on 8 workers and on one. Each run is its own process, since the peak is
// the process's lifetime maximum:
//
//   teanc_memorie_bench --benchmark_filter=/8/
//   teanc_memorie_bench --benchmark_filter=/1/

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include "comun.h"
#include "teanc/teanc.h"

namespace {

using namespace ziri::teanc;
using namespace ziri::teanc::test;

double varf_mib() {
  rusage r{};
  getrusage(RUSAGE_SELF, &r);
  return static_cast<double>(r.ru_maxrss) / 1024.0;  // ru_maxrss is in KiB
}

const Octeti& teanc_urias() {
  static const Octeti t = [] {
    ImagineTest im;
    {
      const Poza alba = poza_alba(9999, 9999);
      im = imagine(alba, Forma::G4);
    }
    return pdf(std::vector<PaginaTest>(16, PaginaTest{{im}}));
  }();
  return t;
}

void BM_PaginiUriaseG4(benchmark::State& s) {
  const Octeti& t = teanc_urias();
  const double inainte = varf_mib();
  for (auto _ : s) {
    auto r = citeste_paginile(t, static_cast<std::size_t>(s.range(0)));
    if (!r || r->size() != 16) s.SkipWithError("the stack did not read");
    benchmark::DoNotOptimize(r);
  }
  s.counters["pdf_KiB"] = static_cast<double>(t.size()) / 1024.0;
  s.counters["varf_inainte_MiB"] = inainte;
  s.counters["varf_MiB"] = varf_mib();
}
BENCHMARK(BM_PaginiUriaseG4)->Arg(8)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
