// What one request of the page's scheme costs: every file is decompressed
// anew at each request, and the page also gets its policy built.
#include <benchmark/benchmark.h>

#include "config/context.h"

namespace {

using namespace ziri::context;

void cheie(benchmark::State& stare, bool script) {
  const auto& tabela = tabela_active_incorporata();
  auto context = genereaza_context(tabela);
  std::string cale = "/";
  for (const auto& f : tabela.fisiere)
    if (script && f.cheie.ends_with(".js")) cale = f.cheie;
  std::size_t octeti = 0;
  for (auto _ : stare) {
    auto r = serveste(tabela, context.csp, cale);
    octeti += r->corp.size();
    benchmark::DoNotOptimize(r);
  }
  stare.SetBytesProcessed(static_cast<std::int64_t>(octeti));
}

void BM_Pagina(benchmark::State& s) { cheie(s, false); }
void BM_Script(benchmark::State& s) { cheie(s, true); }
BENCHMARK(BM_Pagina);
BENCHMARK(BM_Script);

}  // namespace
