// The stack reader against the pipeline a user would otherwise script, on
// generated 100-page stacks that mix what real stacks hold: A4 pages at 200
// and 300 dpi, QR and Data Matrix codes in every corner and in the middle, a
// fifth of the pages without a code, some pages turned up to 3°, blurred,
// noisy or in low contrast. One stack per storage form (grey JPEG, colour
// JPEG, bilevel Group 4, Flate with and without a PNG predictor) and one
// that mixes them.
//
// The pipeline: `pdftoppm -r 300 -gray` renders each page (one process per
// page), then one try-harder zxing-cpp read of the whole page for QR and
// Data Matrix. Both run on one worker and on all cores; the counters give
// pages per second, recall (codes read right / pages with a code) and the
// reader's share of the pipeline's time. The `decodare` rows list the pages
// and decode each page's largest image as the reader does, with no search:
// the share of the pipeline's time that no cheaper search can take away.
//
//   teanc_bench --benchmark_counters_tabular=true --benchmark_filter='naiv|citeste|decodare'

#define ZX_USE_UTF8 1
#include <ZXing/ReadBarcode.h>
#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <malloc.h>
#include <oneapi/tbb/enumerable_thread_specific.h>
#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/task_arena.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <thread>

#include "comun.h"
#include "comun/degradare.h"
#include "pasi.h"
#include "teanc/imagini.h"
#include "teanc/listare.h"
#include "teanc/pdf_intern.h"
#include "teanc/teanc.h"

namespace {

using namespace ziri::teanc;
using namespace ziri::teanc::test;
namespace fs = std::filesystem;

constexpr int kPagini = 100;

enum class Fel { JpegGri, JpegColor, G4, Flate, Amestec };
const char* nume(Fel f) {
  switch (f) {
    case Fel::JpegGri:
      return "jpeg_gri";
    case Fel::JpegColor:
      return "jpeg_color";
    case Fel::G4:
      return "g4";
    case Fel::Flate:
      return "flate";
    case Fel::Amestec:
      return "amestec";
  }
  return "";
}

// Printed-looking text: glyphs of two to four strokes, in words and lines.
void scrie_text(Poza& p, std::uint32_t dpi, std::mt19937& r) {
  const std::uint32_t glifa = 18 * dpi / 300, rand = 28 * dpi / 300, linie = 3 * dpi / 300 + 1;
  const std::uint32_t st = 200 * dpi / 300, dr = p.latime - 200 * dpi / 300;
  for (std::uint32_t y = 300 * dpi / 300; y + 2 * rand < p.inaltime - 350 * dpi / 300;
       y += 2 * rand)
    for (std::uint32_t x = st; x + glifa < dr;) {
      const std::uint32_t litere = 2 + r() % 8;
      for (std::uint32_t l = 0; l < litere && x + glifa < dr; ++l, x += glifa) {
        const int trasaturi = 2 + int(r() % 3);
        for (int t = 0; t < trasaturi; ++t) {
          // A vertical, horizontal or slanted stroke across the glyph box.
          const int fel = int(r() % 3);
          const std::uint32_t a = r() % (glifa - linie), b = r() % (rand - linie);
          for (std::uint32_t i = 0; i < rand; ++i)
            for (std::uint32_t g = 0; g < linie; ++g) {
              std::uint32_t px = 0, py = 0;
              if (fel == 0)
                px = x + a + g, py = y + i;
              else if (fel == 1)
                px = x + i * (glifa - 2) / rand, py = y + b + g;
              else
                px = x + g + i * (glifa - linie) / rand, py = y + rand - 1 - i;
              p.pixeli[std::size_t(py) * p.latime + px] = static_cast<std::uint8_t>(30 + r() % 30);
            }
        }
      }
      x += glifa;
    }
}

struct PaginaGenerata {
  PaginaTest pdf;
  std::optional<std::string> id;  // the code printed on it
};

constexpr Colt kLocuri[] = {Colt::JosDreapta, Colt::SusStanga, Colt::SusDreapta, Colt::JosStanga,
                            Colt::Centru};

PaginaGenerata genereaza(Fel fel, int i) {
  std::mt19937 r(static_cast<std::uint32_t>(i * 7919 + int(fel)));
  const std::uint32_t dpi = i % 2 ? 200 : 300;
  Poza p = poza_alba(2480 * dpi / 300, 3508 * dpi / 300);
  scrie_text(p, dpi, r);
  PaginaGenerata g;
  if (i % 5 != 4) {
    const auto k = static_cast<std::uint32_t>(i + 1);
    const Simbol s = (i / 2) % 2 ? Simbol::DataMatrix : Simbol::QR;
    // About 0.5 mm a module, as piece codes are printed.
    deseneaza_cod_la(p, cod("CERE", k, 1, 1), s, kLocuri[(i * 3 + i / 5) % 5], dpi == 300 ? 6 : 4,
                     100 * dpi / 300);
    g.id = id_din(k);
  }
  Degradare d;
  d.samanta = static_cast<std::uint32_t>(i);
  switch ((i / 3) % 4) {
    case 1:
      d.grade = (i % 7 - 3) * 1.0 + 0.5;
      break;  // -2.5° … 3.5°, at most 3° off
    case 2:
      d.neclaritate = 1.0, d.zgomot = 8;
      break;
    case 3:
      d.negru = 60, d.alb = 230, d.neclaritate = 0.8, d.zgomot = 6;
      break;
    default:
      break;
  }
  d.grade = std::clamp(d.grade, -3.0, 3.0);
  if (d.grade != 0 || d.neclaritate != 0 || d.zgomot != 0 || d.negru != 0) p = degradeaza(p, d);
  Fel forma = fel;
  if (fel == Fel::Amestec) forma = static_cast<Fel>((i * 3 + i / 4) % 4);
  switch (forma) {
    case Fel::JpegGri:
      g.pdf.imagini.push_back(imagine(p, Forma::JpegGri));
      break;
    case Fel::JpegColor:
      g.pdf.imagini.push_back(imagine(p, Forma::JpegRgb));
      break;
    case Fel::G4:
      g.pdf.imagini.push_back(imagine(p, Forma::G4));
      break;
    default: {
      // Half the Flate pages with a PNG predictor, as scanner software
      // writes them, half without.
      ImagineTest im = imagine(p, Forma::Flate);
      if (i % 4 >= 2) {
        im.parametri = fmt::format("<< /Predictor 15 /Columns {} >>", p.latime);
        im.date = zlib(png_predictor(p.pixeli, p.latime, 1));
      }
      g.pdf.imagini.push_back(std::move(im));
      break;
    }
  }
  return g;
}

struct Teanc {
  Octeti octeti;
  std::vector<std::optional<std::string>> coduri;  // per page
  int cu_cod = 0;
};

const Teanc& teanc(Fel fel) {
  static std::map<Fel, Teanc> gata;
  auto& t = gata[fel];
  if (!t.octeti.empty()) return t;
  std::vector<PaginaGenerata> pagini(kPagini);
  tbb::parallel_for(0, kPagini, [&](int i) { pagini[i] = genereaza(fel, i); });
  std::vector<PaginaTest> pdf_pagini;
  for (auto& p : pagini) {
    pdf_pagini.push_back(std::move(p.pdf));
    t.coduri.push_back(p.id);
    t.cu_cod += p.id.has_value();
  }
  t.octeti = pdf(pdf_pagini);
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

// User and system CPU seconds of the whole process so far: on a shared
// machine the wall time of a run depends on the load, its CPU much less.
std::pair<double, double> cpu_proces() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  const auto s = [](timeval t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
  return {s(u.ru_utime), s(u.ru_stime)};
}

// The cores this process may run on (a CPU set or `taskset` narrows them),
// not every core of the machine.
std::size_t toate_nucleele() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
  return std::max(1u, std::thread::hardware_concurrency());
}

// Seconds of the last run of each (kind, side, workers), for the ratio.
std::map<std::tuple<Fel, bool, std::size_t>, double> secunde;

void raporteaza(benchmark::State& st, const Teanc& t, int corecte, double s, Fel fel, bool cititor,
                std::size_t lucratori) {
  secunde[{fel, cititor, lucratori}] = s;
  st.counters["lucratori"] = double(lucratori);
  st.counters["pagini/s"] = kPagini / s;
  st.counters["recall"] = t.cu_cod ? double(corecte) / t.cu_cod : 1.0;
  const auto altul = secunde.find({fel, !cititor, lucratori});
  if (cititor && altul != secunde.end()) st.counters["fata_de_naiv"] = s / altul->second;
}

int corecte(const Teanc& t, std::size_t pagina, const std::optional<CodPagina>& c) {
  if (!c || !t.coduri[pagina]) return 0;
  std::string id = *t.coduri[pagina];
  for (char& ch : id) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  return c->id == id;
}

void BM_cititor(benchmark::State& st, Fel fel, std::size_t lucratori) {
  const auto& t = teanc(fel);
  int bune = 0;
  double s = 0, varf = 0, utilizator = 0, sistem = 0;
  for (auto _ : st) {
    reseteaza_varful();
    const auto cpu_inainte = cpu_proces();
    const auto inceput = std::chrono::steady_clock::now();
    auto r = citeste_paginile(t.octeti, lucratori);
    s = std::chrono::duration<double>(std::chrono::steady_clock::now() - inceput).count();
    const auto cpu_dupa = cpu_proces();
    utilizator = cpu_dupa.first - cpu_inainte.first;
    sistem = cpu_dupa.second - cpu_inainte.second;
    varf = varf_mib();
    if (!r) {
      st.SkipWithError(r.error().text().c_str());
      return;
    }
    bune = 0;
    for (std::size_t i = 0; i < r->size(); ++i) bune += corecte(t, i, (*r)[i].cod_gasit);
  }
  st.counters["varf_MiB"] = varf;
  // CPU milliseconds a page, user and system (page faults show as system).
  st.counters["ms_cpu/pag"] = 1000 * utilizator / kPagini;
  st.counters["ms_sys/pag"] = 1000 * sistem / kPagini;
  raporteaza(st, t, bune, s, fel, true, lucratori);
}

// Only the decoding the reader does: each page's largest useful image
// decoded to grey on the workers, with no search. The stack is loaded and
// listed before the clock starts, so this is a floor: the reader on the same
// workers takes at least this long whatever its search costs.
void BM_decodare(benchmark::State& st, Fel fel, std::size_t lucratori) {
  const auto& t = teanc(fel);
  QPDF document;
  const auto harta = incarca_teancul(document, t.octeti);
  if (!harta) {
    st.SkipWithError(harta.error().text().c_str());
    return;
  }
  FluxuriCitite citite;
  std::vector<std::vector<ImaginePagina>> imagini;
  for (const auto& pagina : *harta) {
    auto l = listeaza_pagina(document, pagina.getObjGen(), citite);
    imagini.push_back(l.imagini ? imagini_utile(*l.imagini) : std::vector<ImaginePagina>{});
  }
  double s = 0;
  int decodate = 0;
  // As the reader, one workspace per worker for all its pages.
  tbb::enumerable_thread_specific<SpatiuCautare> spatii;
  for (auto _ : st) {
    const auto inceput = std::chrono::steady_clock::now();
    std::atomic<int> bune = 0;
    tbb::task_arena arena(static_cast<int>(lucratori));
    arena.execute([&] {
      tbb::parallel_for(std::size_t{0}, imagini.size(), [&](std::size_t i) {
        const auto& im = imagini[i];
        const auto cea_mare =
            std::max_element(im.begin(), im.end(), [](const auto& a, const auto& b) {
              return a.latime * a.inaltime < b.latime * b.inaltime;
            });
        if (cea_mare != im.end() && poza_gri(*cea_mare, spatii.local())) ++bune;
      });
    });
    s = std::chrono::duration<double>(std::chrono::steady_clock::now() - inceput).count();
    decodate = bune;
  }
  st.counters["lucratori"] = double(lucratori);
  st.counters["pagini/s"] = kPagini / s;
  st.counters["decodate"] = decodate;
  const auto naiv = secunde.find({fel, false, lucratori});
  if (naiv != secunde.end()) st.counters["fata_de_naiv"] = s / naiv->second;
}

// One page through the pipeline: render it, read the picture, search it.
std::optional<CodPagina> naiv_pagina(const fs::path& pdf, const fs::path& dosar, int pagina) {
  const auto baza = dosar / fmt::format("p{}", pagina);
  const auto comanda = fmt::format("pdftoppm -r 300 -gray -singlefile -f {} -l {} '{}' '{}'",
                                   pagina, pagina, pdf.string(), baza.string());
  if (std::system(comanda.c_str()) != 0) return std::nullopt;
  const auto pgm = fs::path(baza.string() + ".pgm");
  std::ifstream in(pgm, std::ios::binary);
  std::string magic;
  int w = 0, h = 0, max = 0;
  in >> magic >> w >> h >> max;
  in.get();
  std::vector<std::uint8_t> pix(std::size_t(w) * h);
  in.read(reinterpret_cast<char*>(pix.data()), std::streamsize(pix.size()));
  in.close();
  fs::remove(pgm);
  ZXing::DecodeHints hints;
  hints.setFormats(ZXing::BarcodeFormat::QRCode | ZXing::BarcodeFormat::DataMatrix);
  hints.setTryHarder(true);
  const auto rez = ZXing::ReadBarcode({pix.data(), w, h, ZXing::ImageFormat::Lum}, hints);
  if (!rez.isValid()) return std::nullopt;
  return interpreteaza_codul(rez.text());
}

void BM_naiv(benchmark::State& st, Fel fel, std::size_t lucratori) {
  const auto& t = teanc(fel);
  const auto dosar = fs::temp_directory_path() / fmt::format("teanc-bench-{}", getpid());
  fs::create_directories(dosar);
  const auto pdf = dosar / "teanc.pdf";
  std::ofstream(pdf, std::ios::binary)
      .write(reinterpret_cast<const char*>(t.octeti.data()), std::streamsize(t.octeti.size()));
  int bune = 0;
  double s = 0;
  for (auto _ : st) {
    std::atomic<int> gasite = 0;
    const auto inceput = std::chrono::steady_clock::now();
    tbb::task_arena arena(static_cast<int>(lucratori));
    arena.execute([&] {
      tbb::parallel_for(0, kPagini, [&](int i) {
        gasite += corecte(t, std::size_t(i), naiv_pagina(pdf, dosar, i + 1));
      });
    });
    s = std::chrono::duration<double>(std::chrono::steady_clock::now() - inceput).count();
    bune = gasite;
  }
  fs::remove_all(dosar);
  raporteaza(st, t, bune, s, fel, false, lucratori);
}

// Sixteen blank 9999 × 9999 Group 4 pages: what a worker holds per picture.
void BM_memorie_pagini_mari(benchmark::State& st) {
  static const Octeti teanc = [] {
    ImagineTest im = imagine(poza_alba(9999, 9999), Forma::G4);
    return pdf(std::vector<PaginaTest>(16, PaginaTest{{im}}));
  }();
  double varf = 0;
  for (auto _ : st) {
    reseteaza_varful();
    auto r = citeste_paginile(teanc, toate_nucleele());
    varf = varf_mib();
    if (!r) st.SkipWithError(r.error().text().c_str());
  }
  st.counters["lucratori"] = double(toate_nucleele());
  st.counters["varf_MiB"] = varf;
}

int inregistreaza = [] {
  for (Fel f : {Fel::Amestec, Fel::JpegGri, Fel::JpegColor, Fel::G4, Fel::Flate})
    for (std::size_t l : {std::size_t{1}, toate_nucleele()}) {
      // The pipeline first, so the reader's row can give the ratio.
      benchmark::RegisterBenchmark(fmt::format("naiv/{}/lucratori:{}", nume(f), l).c_str(),
                                   [f, l](benchmark::State& st) { BM_naiv(st, f, l); })
          ->Unit(benchmark::kSecond)
          ->UseRealTime()
          ->Iterations(1);
      benchmark::RegisterBenchmark(
          fmt::format("citeste_paginile/{}/lucratori:{}", nume(f), l).c_str(),
          [f, l](benchmark::State& st) { BM_cititor(st, f, l); })
          ->Unit(benchmark::kSecond)
          ->UseRealTime()
          ->Iterations(1);
      benchmark::RegisterBenchmark(fmt::format("decodare/{}/lucratori:{}", nume(f), l).c_str(),
                                   [f, l](benchmark::State& st) { BM_decodare(st, f, l); })
          ->Unit(benchmark::kSecond)
          ->UseRealTime()
          ->Iterations(1);
    }
  benchmark::RegisterBenchmark("memorie/16_pagini_g4_9999", BM_memorie_pagini_mari)
      ->Unit(benchmark::kSecond)
      ->UseRealTime()
      ->Iterations(1);
  return 0;
}();

}  // namespace

BENCHMARK_MAIN();
