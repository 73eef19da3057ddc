// Signing on a SoftHSM token, per signature, beside poppler's
// `pdfsig -add-signature` on the same token (through an NSS database with the
// SoftHSM module added) and the same files: one document per run (the token
// opened for it), and the per-document cost in a batch of 8. Also the token's
// certificate listing.
//
// pdfsig is one process per signature: its figure includes NSS start-up and
// the token log-in, as a user running it on a file would see it. SoftHSM
// crashes in its own clean-up when NSS shuts down at pdfsig's exit; the signed
// file is written by then, so only the output is checked.
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "semnare/semnare.h"
#include "token/mediu.h"

namespace {

namespace fs = std::filesystem;
using namespace ziri::token;
using ziri::Octeti;
using ziri::semnare::DocumentDeSemnat;

std::unique_ptr<proba::TokenProba> token;
fs::path dosar_nss;

struct Fisier {
  const char* nume;
  fs::path cale;
  Octeti pdf;
};
std::vector<Fisier> fisiere;

Octeti citeste(const fs::path& cale) {
  std::ifstream f(cale, std::ios::binary);
  return Octeti(std::istreambuf_iterator<char>(f), {});
}

// The four files, written next to the token; none when a tool is missing.
bool pregateste_fisierele() {
  const auto dosar = token->dosar();
  for (int pagini : {1, 100, 1000}) {
    auto cale = dosar / fmt::format("p{}.pdf", pagini);
    proba::scrie_fisier(cale, proba::pdf_simplu(pagini));
  }
  auto cu_fluxuri = dosar / "p100_fluxuri.pdf";
  if (proba::ruleaza(fmt::format("qpdf --object-streams=generate '{}' '{}'",
                                 (dosar / "p100.pdf").string(), cu_fluxuri.string()))
          .cod != 0)
    return false;
  const std::vector<std::pair<const char*, fs::path>> toate{
      {"1 page", dosar / "p1.pdf"},
      {"100 pages", dosar / "p100.pdf"},
      {"100 pages, object streams", cu_fluxuri},
      {"1,000 pages", dosar / "p1000.pdf"},
  };
  for (const auto& [nume, cale] : toate) fisiere.push_back({nume, cale, citeste(cale)});
  return true;
}

// An NSS database that reaches the test token, for pdfsig.
bool pregateste_nss() {
  dosar_nss = token->dosar() / "nss";
  fs::create_directories(dosar_nss);
  auto baza = "sql:" + dosar_nss.string();
  if (proba::ruleaza(fmt::format("certutil -N -d '{}' --empty-password", baza)).cod != 0)
    return false;
  return proba::ruleaza(fmt::format("echo | modutil -dbdir '{}' -add softhsm -libfile '{}' -force",
                                    baza, proba::kSoftHsm))
             .cod == 0;
}

ziri::semnare::Lot lot() {
  return {{proba::kSoftHsm, token->slot(), "01"},
          "Cont",
          "Școala",
          "16.12.2026 08:00",
          "D:20261216080000+02'00'"};
}

void semneaza_lotul(benchmark::State& stare, std::size_t marime) {
  if (fisiere.empty()) {
    stare.SkipWithError("the files could not be made (qpdf missing?)");
    return;
  }
  const auto& fisier = fisiere[static_cast<std::size_t>(stare.range(0))];
  stare.SetLabel(fisier.nume);
  for (auto _ : stare) {
    std::vector<DocumentDeSemnat> intrari(marime, DocumentDeSemnat{"doc", fisier.pdf});
    auto rezultat = ziri::semnare::semneaza_cu_tokenul(lot(), proba::kPin, std::move(intrari));
    if (!rezultat || rezultat->size() != marime || rezultat->back().eroare) {
      stare.SkipWithError("the batch failed");
      break;
    }
    benchmark::DoNotOptimize(rezultat);
  }
  stare.counters["per_document"] =
      benchmark::Counter(static_cast<double>(stare.iterations() * marime),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void ziri_un_document(benchmark::State& stare) { semneaza_lotul(stare, 1); }
void ziri_lot_de_8(benchmark::State& stare) { semneaza_lotul(stare, 8); }

void pdfsig_un_document(benchmark::State& stare) {
  if (fisiere.empty() || dosar_nss.empty()) {
    stare.SkipWithError("qpdf, certutil or modutil missing");
    return;
  }
  const auto& fisier = fisiere[static_cast<std::size_t>(stare.range(0))];
  stare.SetLabel(fisier.nume);
  const auto iesire = token->dosar() / "pdfsig_semnat.pdf";
  const auto comanda = fmt::format(
      "pdfsig -nssdir 'sql:{}' -nss-pwd '{}' -nick 'Ziri Test:titular' -add-signature '{}' '{}'",
      dosar_nss.string(), proba::kPin, fisier.cale.string(), iesire.string());
  for (auto _ : stare) {
    fs::remove(iesire);
    proba::ruleaza(comanda);
    std::error_code ec;
    if (fs::file_size(iesire, ec) <= fisier.pdf.size()) {
      stare.SkipWithError("pdfsig did not sign");
      break;
    }
  }
  stare.counters["per_document"] =
      benchmark::Counter(static_cast<double>(stare.iterations()),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void pe_fisiere(benchmark::internal::Benchmark* b) {
  for (int i = 0; i < 4; ++i) b->Arg(i);
  b->Unit(benchmark::kMillisecond)->UseRealTime();
}
BENCHMARK(ziri_un_document)->Apply(pe_fisiere);
BENCHMARK(ziri_lot_de_8)->Apply(pe_fisiere);
BENCHMARK(pdfsig_un_document)->Apply(pe_fisiere);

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
  if (!pregateste_fisierele()) fisiere.clear();
  if (!pregateste_nss()) dosar_nss.clear();
  benchmark::RunSpecifiedBenchmarks();
  token.reset();
  benchmark::Shutdown();
}
