// Unlocking (one key unwrap) against the bare Argon2id call it is built on:
// the wrap's own work (base64, AES-GCM) should vanish next to the derivation.
#include <argon2.h>
#include <benchmark/benchmark.h>

#include <array>

#include "seif/seif.h"

namespace {

void BM_Descuiere(benchmark::State& s) {
  auto seif_nou = ziri::seif::creeaza_seif("482193");
  for (auto _ : s) {
    auto cheie = ziri::seif::despacheteaza_cheia(seif_nou->fisier, "482193");
    if (!cheie) s.SkipWithError("unwrap failed");
    benchmark::DoNotOptimize(cheie);
  }
}
BENCHMARK(BM_Descuiere)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_Argon2idSimplu(benchmark::State& s) {
  std::array<std::uint8_t, 16> sare{};
  sare.fill(7);
  std::array<std::uint8_t, 32> iesire{};
  for (auto _ : s) {
    int rc = argon2id_hash_raw(3, 65536, 1, "482193", 6, sare.data(), sare.size(), iesire.data(),
                               iesire.size());
    if (rc != ARGON2_OK) s.SkipWithError("argon2 failed");
    benchmark::DoNotOptimize(iesire);
  }
}
BENCHMARK(BM_Argon2idSimplu)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// One stored record's encryption and decryption (a document is ~400 bytes).
void BM_BlobDus_Intors(benchmark::State& s) {
  std::array<std::uint8_t, 32> o{};
  ziri::CheieDate cheie(o);
  std::vector<std::uint8_t> date(static_cast<std::size_t>(s.range(0)), 'x');
  for (auto _ : s) {
    auto blob = ziri::seif::cifreaza(cheie, date);
    auto clar = ziri::seif::descifreaza(cheie, *blob);
    benchmark::DoNotOptimize(clar);
  }
}
BENCHMARK(BM_BlobDus_Intors)->Arg(400)->Arg(1 << 20);

}  // namespace

BENCHMARK_MAIN();
