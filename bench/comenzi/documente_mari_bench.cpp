// Large documents: `continut_document` of a 50 MB PDF from the local cache,
// through the bridge up to the answer's text the shell gets, and a 100 MB
// signed PDF stored into its row. `varf_MiB` is the rise of the process's
// peak resident memory during one operation (the kernel's peak is reset
// before it), `copii` that rise over the file's size.
//
//   build/bench/comenzi/bench_documente_mari
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "comenzi/apel.h"
#include "comenzi/poarta.h"
#include "dosar_temp.h"
#include "rulare/rulare.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kId = "65a1f0c2b3d4e5f60718293a";

// Resident memory now and its peak, in KiB.
std::int64_t din_status(const std::string& camp) {
  std::ifstream f("/proc/self/status");
  std::string linie;
  while (std::getline(f, linie))
    if (linie.starts_with(camp + ":")) return std::stoll(linie.substr(camp.size() + 1));
  return -1;
}
void reseteaza_varful() { std::ofstream("/proc/self/clear_refs") << "5"; }

// Peak rise of one run of `lucru`, in MiB.
template <class F>
double varf_in_timpul(F&& lucru) {
  reseteaza_varful();
  const auto inainte = din_status("VmRSS");
  lucru();
  return static_cast<double>(din_status("VmHWM") - inainte) / 1024.0;
}

ziri::Octeti pdf_mare(std::size_t marime) {
  ziri::Octeti pdf(marime);
  std::mt19937_64 g(7);
  for (std::size_t i = 0; i + 8 <= marime; i += 8) {
    auto v = g();
    std::memcpy(pdf.data() + i, &v, 8);
  }
  return pdf;
}

struct Stocare {
  ziri::teste::DosarTemp dosar;
  ziri::StareComuna stare{dosar.cale()};

  Stocare() {
    std::array<std::uint8_t, 32> o;
    std::random_device r;
    for (auto& b : o) b = static_cast<std::uint8_t>(r());
    stare.retine_cheia(ziri::CheieDate(std::span<const std::uint8_t, 32>(o)));
    auto b = ziri::comenzi::deschide_baza(stare);
    ziri::db::Document d;
    d.id = kId;
    d.tip = "ACORD";
    d.stare = "de_semnat";
    (void)b->salveaza_document(d);
  }
};

void BM_ContinutDocument(benchmark::State& s) {
  const auto marime = static_cast<std::size_t>(s.range(0)) << 20;
  Stocare st;
  {
    auto pdf = pdf_mare(marime);
    auto b = ziri::comenzi::deschide_baza(st.stare);
    if (!b->salveaza_fisier(kId, "original", pdf)) s.SkipWithError("store failed");
  }
  ziri::rulare::Runtime rulare{1, 1};
  double varf = 0;
  for (auto _ : s) {
    varf = std::max(varf, varf_in_timpul([&] {
                      auto r =
                          ziri::comenzi::teste::apeleaza(st.stare, rulare, "continut_document",
                                                         std::string(R"({"id":")") + kId + "\"}");
                      if (!r.reusit || r.text.size() != ziri::seif::marime_base64(marime) + 2)
                        s.SkipWithError("no answer");
                    }));
  }
  s.counters["varf_MiB"] = varf;
  s.counters["copii"] = varf / static_cast<double>(s.range(0));
}
BENCHMARK(BM_ContinutDocument)->Arg(50)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SalvareFisierSemnat(benchmark::State& s) {
  const auto marime = static_cast<std::size_t>(s.range(0)) << 20;
  Stocare st;
  auto pdf = pdf_mare(marime);
  double varf = 0;
  for (auto _ : s) {
    varf = std::max(varf, varf_in_timpul([&] {
                      auto b = ziri::comenzi::deschide_baza(st.stare);
                      if (!b->salveaza_fisier(kId, "semnat", pdf)) s.SkipWithError("store failed");
                    }));
  }
  s.counters["varf_MiB"] = varf;
  s.counters["copii"] = varf / static_cast<double>(s.range(0));
}
BENCHMARK(BM_SalvareFisierSemnat)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
