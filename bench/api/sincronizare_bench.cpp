// The sync the user waits on every morning: 1,000 documents (and 20,000, a
// large account after some years) requested from the development server,
// read, and merged into the encrypted store; then each part alone, to see
// where the time goes.
#include <benchmark/benchmark.h>

#include <asio/co_spawn.hpp>
#include <asio/use_future.hpp>
#include <filesystem>
#include <random>

#include "api/api.h"
#include "asteptare.h"
#include "comenzi/corpuri.h"
#include "comenzi/poarta.h"
#include "dosar_temp.h"
#include "server_dezvoltare.h"

namespace {

namespace fs = std::filesystem;
namespace sd = ziri::server_dezvoltare;
constexpr std::size_t kDocumente = 1000;

ziri::CheieDate cheie_aleatoare() {
  std::array<std::uint8_t, 32> o;
  std::random_device r;
  for (auto& b : o) b = static_cast<std::uint8_t>(r());
  return ziri::CheieDate(std::span<const std::uint8_t, 32>(o));
}

struct Mediu {
  sd::ServerDezvoltare server;
  std::string token;
  ziri::teste::DosarTemp dosar;

  ziri::rulare::Runtime rulare{1, 1};

  Mediu() {
    server.porneste();
    auto c = ziri::api::ClientApi::nou(server.adresa());
    auto r = ziri::api::teste::autentifica_la_server(*c, sd::kEmail, sd::kParola);
    token = std::get<ziri::api::Autentificat>(r->valoare).token;
  }

  // A fresh unlocked store holding the session.
  std::unique_ptr<ziri::StareComuna> stare_noua() {
    fs::remove_all(dosar.cale());
    fs::create_directories(dosar.cale());
    auto stare = std::make_unique<ziri::StareComuna>(dosar.cale());
    stare->retine_cheia(cheie_aleatoare());
    auto b = ziri::comenzi::deschide_baza(*stare);
    (void)b->seteaza_setare("server", server.adresa());
    (void)b->seteaza_setare("token", token);
    return stare;
  }
};

Mediu& mediu() {
  static Mediu m;
  return m;
}

void per_document(benchmark::State& s, std::size_t n = kDocumente) {
  s.SetItemsProcessed(static_cast<std::int64_t>(s.iterations() * n));
}

// The server lists `n` documents.
std::size_t listeaza(benchmark::State& s) {
  auto n = static_cast<std::size_t>(s.range(0));
  mediu().server.seteaza_documente(sd::ServerDezvoltare::documente_generate(n));
  return n;
}

// The command as a task of the runtime, waited for.
ziri::comenzi::Rezultat sincronizeaza(ziri::StareComuna& stare) {
  return asio::co_spawn(mediu().rulare.lucratori(), ziri::comenzi::sincronizeaza(stare),
                        asio::use_future)
      .get();
}

// The whole command on an empty store: every document new.
void BM_SincronizareDocumenteNoi(benchmark::State& s) {
  const auto n = listeaza(s);
  for (auto _ : s) {
    s.PauseTiming();
    auto stare = mediu().stare_noua();
    s.ResumeTiming();
    auto r = sincronizeaza(*stare);
    if (!r || *r != n) s.SkipWithError("sync failed");
  }
  per_document(s, n);
}
BENCHMARK(BM_SincronizareDocumenteNoi)
    ->Arg(1000)
    ->Arg(20000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The whole command again, nothing new: every document already stored as
// the server lists it.
void BM_SincronizareDocumenteExistente(benchmark::State& s) {
  const auto n = listeaza(s);
  auto stare = mediu().stare_noua();
  (void)sincronizeaza(*stare);
  for (auto _ : s) {
    auto r = sincronizeaza(*stare);
    if (!r || *r != 0) s.SkipWithError("sync failed");
  }
  per_document(s, n);
}
BENCHMARK(BM_SincronizareDocumenteExistente)
    ->Arg(1000)
    ->Arg(20000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// What the page asks right after a sync: the whole local list, as the
// answer's JSON text.
void BM_ListaDocumente(benchmark::State& s) {
  const auto n = listeaza(s);
  auto stare = mediu().stare_noua();
  (void)sincronizeaza(*stare);
  for (auto _ : s) {
    auto r = ziri::comenzi::lista_documente(*stare, std::nullopt);
    if (!r || r->empty()) s.SkipWithError("list failed");
    benchmark::DoNotOptimize(r->data());
  }
  per_document(s, n);
}
BENCHMARK(BM_ListaDocumente)->Arg(20000)->Unit(benchmark::kMillisecond)->UseRealTime();

// Request plus reading: network client and the JSON reader together.
void BM_CerereSiCitire(benchmark::State& s) {
  mediu().server.seteaza_documente(sd::ServerDezvoltare::documente_generate(kDocumente));
  for (auto _ : s) {
    auto c = ziri::api::ClientApi::nou(mediu().server.adresa());
    auto r = ziri::api::teste::documente_de_semnat(*c, mediu().token);
    if (!r || r->size() != kDocumente) s.SkipWithError("list failed");
  }
  per_document(s);
}
BENCHMARK(BM_CerereSiCitire)->Unit(benchmark::kMillisecond)->UseRealTime();

// The reply's reader alone, on the reply's exact text: the direct scan the
// sync uses for the plain form the server writes.
void BM_CititorJson(benchmark::State& s) {
  nlohmann::json raspuns = {
      {"data", {{"documenteDeSemnat", sd::ServerDezvoltare::documente_generate(kDocumente)}}}};
  std::string text = raspuns.dump();
  for (auto _ : s) {
    auto lista = ziri::api::citeste_lista_simpla(text);
    if (!lista || lista->size() != kDocumente) s.SkipWithError("read failed");
  }
  per_document(s);
  s.counters["octeti_raspuns"] = static_cast<double>(text.size());
}
BENCHMARK(BM_CititorJson)->Unit(benchmark::kMillisecond)->UseRealTime();

std::vector<ziri::db::Document> documente_locale() {
  std::vector<ziri::db::Document> d;
  for (const auto& e : sd::ServerDezvoltare::documente_generate(kDocumente)) {
    auto s = *ziri::api::citeste_document_server(e);
    d.push_back({s.id, s.tip, s.tip_eticheta, s.titlu, s.copil, s.scoala, s.numar, s.data, s.fisier,
                 s.mime, s.marime, "de_semnat", std::nullopt, 1});
  }
  return d;
}

// The encryption alone: one record sealed per document.
void BM_Cifrare(benchmark::State& s) {
  auto cheie = cheie_aleatoare();
  std::vector<std::string> texte;
  for (const auto& d : documente_locale()) texte.push_back(d.serialize());
  for (auto _ : s)
    for (const auto& t : texte) {
      auto blob = ziri::seif::cifreaza(
          cheie,
          std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(t.data()), t.size()));
      benchmark::DoNotOptimize(blob);
    }
  per_document(s);
}
BENCHMARK(BM_Cifrare)->Unit(benchmark::kMillisecond)->UseRealTime();

// The store alone: a read and an upsert per document, each its own commit
// (the merge commits in batches), encryption included.
void BM_Stocare(benchmark::State& s) {
  auto docs = documente_locale();
  for (auto _ : s) {
    s.PauseTiming();
    auto stare = mediu().stare_noua();
    auto b = ziri::comenzi::deschide_baza(*stare);
    s.ResumeTiming();
    for (const auto& d : docs) {
      auto local = b->document(d.id);
      benchmark::DoNotOptimize(local);
      (void)b->salveaza_document(d);
    }
  }
  per_document(s);
}
BENCHMARK(BM_Stocare)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
