// Signing on a SoftHSM token: one batch of 8 documents (reported per
// document), and the token's certificate listing.
#include <benchmark/benchmark.h>

#include <memory>

#include "semnare/semnare.h"
#include "token/mediu.h"

namespace {

using namespace ziri::token;
using ziri::semnare::DocumentDeSemnat;

std::unique_ptr<proba::TokenProba> token;

void lot_de_8(benchmark::State& stare) {
  const auto pdf = proba::pdf_simplu(static_cast<int>(stare.range(0)));
  for (auto _ : stare) {
    std::vector<DocumentDeSemnat> intrari(8, DocumentDeSemnat{"doc", pdf});
    const ziri::semnare::Lot lot{{proba::kSoftHsm, token->slot(), "01"}, "Cont", "Școala",
                                 "16.12.2026 08:00", "D:20261216080000+02'00'"};
    auto rezultat = ziri::semnare::semneaza_cu_tokenul(lot, proba::kPin, std::move(intrari));
    if (!rezultat || rezultat->size() != 8 || (*rezultat)[7].eroare) {
      stare.SkipWithError("the batch failed");
      break;
    }
    benchmark::DoNotOptimize(rezultat);
  }
  stare.SetItemsProcessed(stare.iterations() * 8);
  stare.counters["per_document"] = benchmark::Counter(
      static_cast<double>(stare.iterations() * 8), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(lot_de_8)->Arg(1)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime();

void listare_certificate(benchmark::State& stare) {
  for (auto _ : stare) {
    auto lista = listeaza_certificatele(proba::kSoftHsm, token->slot(), proba::kPin);
    if (!lista) {
      stare.SkipWithError("the listing failed");
      break;
    }
    benchmark::DoNotOptimize(lista);
  }
}
BENCHMARK(listare_certificate)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  token = std::make_unique<proba::TokenProba>(proba::TokenProba::Sursa::Noua);
  benchmark::RunSpecifiedBenchmarks();
  token.reset();
  benchmark::Shutdown();
}
