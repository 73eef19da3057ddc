// Concurrent passes through the store gate while the session is locked,
// unlocked and renewed from other threads; built with ThreadSanitizer, which
// fails the run on any data race.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "comenzi/poarta.h"
#include "comenzi/poarta_teste.h"

int main() {
  using namespace ziri;
  std::string sablon = (std::filesystem::temp_directory_path() / "ziri-tsan-XXXXXX").string();
  if (::mkdtemp(sablon.data()) == nullptr) return 2;
  std::filesystem::path dosar = sablon;
  int rezultat = 0;
  {
    StareComuna stare(dosar);
    std::array<std::uint8_t, 32> octeti{};
    octeti.fill(9);
    stare.retine_cheia(CheieDate(octeti));
    {
      auto baza = comenzi::deschide_baza(stare);  // create the schema once
      if (!baza) return 3;
    }
    std::atomic<int> treceri{0}, blocate{0};
    std::vector<std::thread> fire;
    // Store steps through the gate, and between them the session checks the
    // gate makes, many more of them, so that threads really overlap.
    for (int t = 0; t < 4; ++t)
      fire.emplace_back([&, t] {
        for (int i = 0; i < 2000; ++i) {
          if (i % 100 != 0) {
            auto k = i % 2 ? stare.cheie_activa() : stare.cheie_activa_fara_atingere();
            (void)stare.stare_blocare();
            continue;
          }
          auto baza = i % 200 == 0 ? comenzi::teste::deschide_baza_fara_atingere(stare)
                                   : comenzi::deschide_baza(stare);
          if (!baza) {
            ++blocate;
            continue;
          }
          ++treceri;
          (void)baza->seteaza_setare("cheie" + std::to_string(t), std::to_string(i));
          (void)baza->citeste_setare("cheie" + std::to_string((t + 1) % 4));
          baza->jurnal("pas");
        }
      });
    fire.emplace_back([&] {
      for (int i = 0; i < 4000; ++i) {
        (void)stare.stare_blocare();
        if (i % 200 == 0) stare.uita_cheia();
        if (i % 200 == 5) stare.retine_cheia(CheieDate(octeti));
        if (i % 500 == 0) *stare.minute_inactivitate.blocheaza() = 5 + i % 7;
        std::this_thread::yield();
      }
      stare.retine_cheia(CheieDate(octeti));
    });
    for (auto& f : fire) f.join();
    std::printf("%d passes, %d locked\n", treceri.load(), blocate.load());
    if (treceri.load() == 0) rezultat = 1;
  }
  std::error_code e;
  std::filesystem::remove_all(dosar, e);
  return rezultat;
}
