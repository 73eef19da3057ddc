// Pages per second of the stack reader on generated A4 stacks at 300 dpi,
// on one worker and on all, with the peak resident memory of the read; and
// the pipeline a user would otherwise script: render every page with
// pdftoppm, then search each whole page for a code.
//
//   teanc_bench --benchmark_counters_tabular=true

#define ZX_USE_UTF8 1
#include <ZXing/ReadBarcode.h>
#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <malloc.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>

#include "comun.h"
#include "teanc/teanc.h"

namespace {

using namespace ziri::teanc;
using namespace ziri::teanc::test;
namespace fs = std::filesystem;

constexpr std::uint32_t kLatime = 2480, kInaltime = 3508;  // A4 at 300 dpi
constexpr int kPagini = 100;

enum class Pozitie { JosDreapta, JosStanga, Fara };
const char* nume(Forma f) {
  return f == Forma::JpegGri ? "jpeg_gri" : f == Forma::G4 ? "g4" : "jpeg_color";
}
const char* nume(Pozitie p) {
  return p == Pozitie::JosDreapta ? "jos_dreapta" : p == Pozitie::JosStanga ? "jos_stanga" : "fara_cod";
}

// A page of printed-looking text: rows of word-sized dark blocks.
Poza pagina_text(std::uint32_t samanta) {
  auto p = poza_alba(kLatime, kInaltime);
  std::mt19937 r(samanta);
  for (std::uint32_t y = 300; y + 30 < kInaltime - 400; y += 60)
    for (std::uint32_t x = 200; x < kLatime - 300;) {
      std::uint32_t w = 20 + r() % 100;
      for (std::uint32_t yy = y; yy < y + 26; ++yy)
        for (std::uint32_t xx = x; xx < std::min(x + w, kLatime - 200); ++xx)
          p.pixeli[std::size_t(yy) * kLatime + xx] = static_cast<std::uint8_t>(20 + r() % 40);
      x += w + 15 + r() % 15;
    }
  return p;
}

const Octeti& teanc(Forma f, Pozitie poz) {
  static std::map<std::pair<int, int>, Octeti> gata;
  auto& t = gata[{int(f), int(poz)}];
  if (!t.empty()) return t;
  std::vector<PaginaTest> pagini;
  for (int i = 1; i <= kPagini; ++i) {
    auto p = pagina_text(static_cast<std::uint32_t>(i));
    if (poz != Pozitie::Fara)
      deseneaza_cod_la(p, cod("CERE", i, 1, 1), i % 2 ? Simbol::QR : Simbol::DataMatrix,
                       poz == Pozitie::JosDreapta ? Colt::JosDreapta : Colt::JosStanga, 6, 150);
    pagini.push_back(PaginaTest{{imagine(p, f)}});
  }
  t = pdf(pagini);
  return t;
}

double status_mib(std::string_view cheie) {
  std::ifstream s("/proc/self/status");
  for (std::string linie; std::getline(s, linie);)
    if (linie.starts_with(cheie)) return std::stod(linie.substr(cheie.size())) / 1024.0;
  return 0;
}
// The growth of resident memory over what is held before the read (the
// generated stacks among it), in MiB. Linux: clear_refs 5 resets the peak.
double rss_inainte = 0;
void reseteaza_varful() {
  malloc_trim(0);  // freed memory goes back, so the growth is the read's own
  std::ofstream("/proc/self/clear_refs") << "5";
  rss_inainte = status_mib("VmRSS:");
}
double varf_mib() { return status_mib("VmHWM:") - rss_inainte; }

void raporteaza(benchmark::State& st, int gasite, int asteptate, double varf,
                std::size_t octeti) {
  st.counters["teanc_MiB"] = double(octeti) / (1024.0 * 1024.0);
  st.counters["pagini/s"] = benchmark::Counter(double(kPagini) * double(st.iterations()),
                                               benchmark::Counter::kIsRate);
  st.counters["coduri"] = gasite;
  st.counters["asteptate"] = asteptate;
  st.counters["varf_MiB"] = varf;  // growth over the memory held before
}

void BM_citeste_paginile(benchmark::State& st, Forma f, Pozitie poz) {
  const auto& t = teanc(f, poz);
  const auto lucratori = static_cast<std::size_t>(st.range(0));
  int gasite = 0;
  double varf = 0;
  for (auto _ : st) {
    reseteaza_varful();
    auto r = citeste_paginile(t, lucratori);
    varf = std::max(varf, varf_mib());
    if (!r) {
      st.SkipWithError(r.error().c_str());
      break;
    }
    gasite = 0;
    for (const auto& p : *r) gasite += p.cod_gasit.has_value();
  }
  raporteaza(st, gasite, poz == Pozitie::Fara ? 0 : kPagini, varf, t.size());
}

// The scripted way: pdftoppm renders every page to grey at 300 dpi, then
// every whole page is searched for QR and Data Matrix.
void BM_naiv(benchmark::State& st, Forma f, Pozitie poz) {
  const auto& t = teanc(f, poz);
  auto dosar = fs::temp_directory_path() / fmt::format("teanc-bench-{}", getpid());
  fs::create_directories(dosar);
  std::ofstream(dosar / "teanc.pdf", std::ios::binary)
      .write(reinterpret_cast<const char*>(t.data()), std::streamsize(t.size()));
  int gasite = 0;
  double varf = 0;
  for (auto _ : st) {
    reseteaza_varful();
    auto comanda = fmt::format("pdftoppm -r 300 -gray '{}' '{}'", (dosar / "teanc.pdf").string(),
                               (dosar / "p").string());
    if (std::system(comanda.c_str()) != 0) st.SkipWithError("pdftoppm");
    ZXing::DecodeHints h;
    h.setFormats(ZXing::BarcodeFormat::QRCode | ZXing::BarcodeFormat::DataMatrix);
    h.setTryHarder(true);
    gasite = 0;
    for (const auto& e : fs::directory_iterator(dosar)) {
      if (e.path().extension() != ".pgm") continue;
      std::ifstream in(e.path(), std::ios::binary);
      std::string magic;
      int w = 0, hh = 0, max = 0;
      in >> magic >> w >> hh >> max;
      in.get();
      std::vector<std::uint8_t> pix(std::size_t(w) * hh);
      in.read(reinterpret_cast<char*>(pix.data()), std::streamsize(pix.size()));
      auto rez = ZXing::ReadBarcode({pix.data(), w, hh, ZXing::ImageFormat::Lum}, h);
      if (rez.isValid() && interpreteaza_codul(rez.text()))
        ++gasite;
      fs::remove(e.path());
    }
    // pdftoppm runs as a child: its peak is not ours, so only the search's.
    varf = std::max(varf, varf_mib());
  }
  fs::remove_all(dosar);
  raporteaza(st, gasite, poz == Pozitie::Fara ? 0 : kPagini, varf, t.size());
}

int inregistreaza = [] {
  const std::size_t toti = 0;
  for (auto f : {Forma::JpegGri, Forma::G4, Forma::JpegRgb})
    for (auto p : {Pozitie::JosDreapta, Pozitie::JosStanga, Pozitie::Fara}) {
      benchmark::RegisterBenchmark(
          fmt::format("citeste_paginile/{}/{}", nume(f), nume(p)).c_str(),
          [f, p](benchmark::State& st) { BM_citeste_paginile(st, f, p); })
          ->Arg(1)
          ->Arg(toti)
          ->ArgName("lucratori")
          ->Unit(benchmark::kSecond)
          ->UseRealTime()
          ->Iterations(1);
      benchmark::RegisterBenchmark(fmt::format("naiv/{}/{}", nume(f), nume(p)).c_str(),
                                   [f, p](benchmark::State& st) { BM_naiv(st, f, p); })
          ->Unit(benchmark::kSecond)
          ->UseRealTime()
          ->Iterations(1);
    }
  return 0;
}();

}  // namespace

BENCHMARK_MAIN();
