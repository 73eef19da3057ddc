// Signing a PDF (an incremental update, with a CMS made by a software RSA
// key) against what a full rewrite would cost: qpdf loading and writing the
// same file.

#include <benchmark/benchmark.h>

#include <chrono>
#include <map>
#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFWriter.hh>

#include "ajutor_semnare.h"
#include "cms_semnatura/cms_semnatura.h"
#include "fixturi.h"
#include "pdf_semnatura/pdf_semnatura.h"
#include "seif/dosar_temp.h"

namespace {

// Builds one fixture PDF per page count on first use and caches it, so generation stays outside
// every timed loop and all benchmarks with the same Arg work on identical bytes.
const ajutor::Octeti& document(int pagini) {
  static std::map<int, ajutor::Octeti> gata;
  // operator[] inserts an empty entry the first time; empty means not yet built, and map
  // references stay valid as other page counts are added.
  auto& d = gata[pagini];
  if (d.empty())
    d = fixturi::fa_pdf({pagini, fixturi::Adnotari::Directe, fixturi::Formular::Direct, false});
  return d;
}

// Built once on first call; the folder is constructed before the Pki and is destroyed after it.
const ajutor::Pki& pki() {
  static ziri::teste::DosarTemp dosar;
  static ajutor::Pki p{dosar.cale()};
  return p;
}

void semneaza_pdf(benchmark::State& stare) {
  const auto& pdf = document(static_cast<int>(stare.range(0)));
  const auto& p = pki();
  ziri::pdf_semnatura::InfoSemnatura info{"Ștefan Țăranu", "", "CJRAE Iași", "05.03.2026",
                                          "D:20260305100409+02'00'"};
  // Taken once, so every iteration's CMS carries the same signing time.
  auto moment = std::chrono::system_clock::now();
  for (auto _ : stare) {
    // The callback gets the byte ranges b to sign and returns the CMS bytes or an error text;
    // building the CMS, RSA signature included, happens inside each timed iteration.
    auto r = ziri::pdf_semnatura::semneaza_pdf(pdf, info,
                                               [&](std::span<const std::span<const std::uint8_t>> b)
                                                   -> std::expected<ajutor::Octeti, std::string> {
                                                 auto cms = ziri::cms_semnatura::construieste_cms(
                                                     p.lant, b, moment,
                                                     [&](auto x) { return p.semneaza(x); });
                                                 // Turns the builder's error into the plain string
                                                 // the callback returns.
                                                 if (!cms)
                                                   return std::unexpected(cms.error().text());
                                                 return *cms;
                                               });
    if (!r) stare.SkipWithError(r.error().text().c_str());
    benchmark::DoNotOptimize(r);
  }
  stare.counters["octeti"] = static_cast<double>(pdf.size());
}

// The PDF side alone: a fixed CMS-sized answer instead of a signature.
void semneaza_pdf_fara_cms(benchmark::State& stare) {
  const auto& pdf = document(static_cast<int>(stare.range(0)));
  ziri::pdf_semnatura::InfoSemnatura info{"Ștefan Țăranu", "", "CJRAE Iași", "05.03.2026",
                                          "D:20260305100409+02'00'"};
  // Built once outside the loop, so the gap to semneaza_pdf is CMS building and signing.
  const ajutor::Octeti cms(4000, 0x5a);
  for (auto _ : stare) {
    auto r = ziri::pdf_semnatura::semneaza_pdf(
        pdf, info, [&](auto) { return std::expected<ajutor::Octeti, std::string>(cms); });
    if (!r) stare.SkipWithError(r.error().text().c_str());
    benchmark::DoNotOptimize(r);
  }
}

// The check a batch makes of every document before it opens the token, on
// top of signing it.
void verifica_criptarea(benchmark::State& stare) {
  const auto& pdf = document(static_cast<int>(stare.range(0)));
  for (auto _ : stare) {
    auto r = ziri::pdf_semnatura::verifica_criptarea(pdf);
    if (!r) stare.SkipWithError(r.error().text().c_str());
    benchmark::DoNotOptimize(r);
  }
}

void rescriere_qpdf(benchmark::State& stare) {
  const auto& pdf = document(static_cast<int>(stare.range(0)));
  for (auto _ : stare) {
    // A new QPDF each iteration, so every run parses the whole file and writes all of it again.
    QPDF q;
    q.setSuppressWarnings(true);
    q.processMemoryFile("bench", reinterpret_cast<const char*>(pdf.data()), pdf.size());
    QPDFWriter w(q);
    // The output goes to memory, keeping disk speed out of the comparison.
    w.setOutputMemory();
    w.write();
    auto buf = w.getBufferSharedPointer();
    benchmark::DoNotOptimize(buf->getSize());
  }
  stare.counters["octeti"] = static_cast<double>(pdf.size());
}

}  // namespace

// The Args are page counts for document(); the same three files serve all four benchmarks, so rows
// with equal Args compare directly.
BENCHMARK(semneaza_pdf)->Arg(1)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(semneaza_pdf_fara_cms)->Arg(1)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(verifica_criptarea)->Arg(1)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(rescriere_qpdf)->Arg(1)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
