// Start to first paint, and CPU while idle, of the program's first-start
// PIN screen against a bare WebKitGTK window showing a static page, each
// under a private Xvfb with a fresh data folder.
//   pornire_bench <zulvo-ziri> <fereastra_goala> [runs=5] [idle seconds=30]
// First paint: from the spawn until the page's own colour shows at the
// window's top-left corner (read from the X server every 2 ms). Idle: the
// CPU time of the process and of every process it started (WebKit's web and
// network processes), over the idle seconds after a 15 s settle: past GTK's
// 10 s caret-blink timeout, after which a screen nobody touches is idle.
#include <X11/Xutil.h>
#include <dirent.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>

#include "lib/ecran.h"
#include "seif/dosar_temp.h"

namespace {

using namespace std::chrono;
using ziri_test::Ecran;

struct Timp {
  pid_t ppid = 0;
  double secunde = 0;  // user + system
};

std::optional<Timp> timp_proces(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), {});
  auto dupa = text.rfind(')');  // the name may hold spaces
  if (dupa == std::string::npos) return std::nullopt;
  std::istringstream campuri(text.substr(dupa + 2));
  std::string stare;
  long ppid = 0;
  unsigned long long v = 0, utime = 0, stime = 0;
  campuri >> stare >> ppid;
  for (int i = 0; i < 9; ++i) campuri >> v;  // pgrp .. cmajflt
  campuri >> utime >> stime;
  return Timp{static_cast<pid_t>(ppid), static_cast<double>(utime + stime) / sysconf(_SC_CLK_TCK)};
}

// Per process of the tree under `radacina` (itself included): CPU seconds.
std::map<pid_t, double> timp_arbore(pid_t radacina) {
  std::map<pid_t, Timp> toate;
  if (DIR* d = opendir("/proc")) {
    while (dirent* e = readdir(d)) {
      pid_t pid = std::atoi(e->d_name);
      if (pid > 0)
        if (auto t = timp_proces(pid)) toate[pid] = *t;
    }
    closedir(d);
  }
  std::map<pid_t, double> arbore;
  std::vector<pid_t> de_vazut{radacina};
  while (!de_vazut.empty()) {
    pid_t p = de_vazut.back();
    de_vazut.pop_back();
    if (auto it = toate.find(p); it != toate.end()) arbore[p] = it->second.secunde;
    for (const auto& [pid, t] : toate)
      if (t.ppid == p && !arbore.contains(pid)) de_vazut.push_back(pid);
  }
  return arbore;
}

struct Tinta {
  std::string nume;
  std::string program;
  bool (*culoarea_paginii)(int r, int g, int b);
};

struct Masura {
  double prima_pictura_ms = -1;
  double procent_repaus = -1;
};

Masura masoara(const Tinta& t, int secunde_repaus) {
  Ecran ecran;
  if (ecran.display().empty()) return {};
  ziri::teste::DosarTemp dosar;
  Display* d = XOpenDisplay(ecran.display().c_str());
  if (!d) return {};
  Masura m;
  auto start = steady_clock::now();
  pid_t pid = ziri_test::porneste_proces(
      {t.program}, {"DISPLAY=" + ecran.display(), "HOME=" + dosar.cale().string(),
                    "XDG_DATA_HOME=" + (dosar.cale() / "date").string(),
                    "XDG_CACHE_HOME=" + (dosar.cale() / "cache").string(),
                    "XDG_CONFIG_HOME=" + (dosar.cale() / "config").string(), "NO_AT_BRIDGE=1"});
  while (steady_clock::now() - start < 60s) {
    XImage* img = XGetImage(d, DefaultRootWindow(d), 8, 8, 1, 1, AllPlanes, ZPixmap);
    if (img) {
      unsigned long p = XGetPixel(img, 0, 0);
      XDestroyImage(img);
      if (t.culoarea_paginii((p >> 16) & 0xff, (p >> 8) & 0xff, p & 0xff)) {
        m.prima_pictura_ms = duration<double, std::milli>(steady_clock::now() - start).count();
        break;
      }
    }
    std::this_thread::sleep_for(2ms);
  }
  if (m.prima_pictura_ms >= 0 && secunde_repaus > 0) {
    std::this_thread::sleep_for(15s);
    auto inainte = timp_arbore(pid);
    auto t0 = steady_clock::now();
    std::this_thread::sleep_for(seconds(secunde_repaus));
    auto dupa = timp_arbore(pid);
    double cpu = 0;
    for (const auto& [p, s] : dupa) cpu += s - (inainte.contains(p) ? inainte[p] : 0.0);
    m.procent_repaus = 100.0 * cpu / duration<double>(steady_clock::now() - t0).count();
  }
  XCloseDisplay(d);
  ziri_test::opreste(pid);
  return m;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr,
                 "folosire: pornire_bench <zulvo-ziri> <fereastra_goala> [runs] [idle seconds]\n");
    return 2;
  }
  int rulari = argc > 3 ? std::atoi(argv[3]) : 5;
  int repaus = argc > 4 ? std::atoi(argv[4]) : 30;
  const Tinta tinte[] = {
      // The first-start screen's dark blue gradient (zulvo-700 at this corner).
      {"zulvo-ziri (first-start PIN screen)", argv[1],
       [](int r, int, int b) { return r < 60 && b > 70 && b < 140; }},
      {"bare WebKitGTK window, static page", argv[2],
       [](int r, int g, int b) { return r < 60 && g < 110 && b > 180; }},
  };
  std::printf("%-38s %18s %18s\n", "", "first paint (ms)", "idle CPU (%core)");
  for (const auto& t : tinte) {
    std::vector<double> picturi;
    double procent = -1;
    for (int i = 0; i < rulari; ++i) {
      auto m = masoara(t, i == 0 ? repaus : 0);
      if (m.prima_pictura_ms >= 0) picturi.push_back(m.prima_pictura_ms);
      if (i == 0) procent = m.procent_repaus;
    }
    std::sort(picturi.begin(), picturi.end());
    double mediana = picturi.empty() ? -1 : picturi[picturi.size() / 2];
    std::printf("%-38s %12.0f (n=%zu) %18.2f\n", t.nume.c_str(), mediana, picturi.size(), procent);
  }
  return 0;
}
