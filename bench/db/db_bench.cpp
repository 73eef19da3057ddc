// Store throughput: 10,000 documents inserted, then listed, through the
// encrypted store, against the same statements on unencrypted rows. Both
// pay SQLite's own cost (one autocommit per insert); the difference is the
// encryption and decryption of each record.
#include <benchmark/benchmark.h>

#include "db/db.h"
#include "dosar_temp.h"

namespace {

// Each iteration stores this many documents; both benchmarks report items as iterations times this
// count, so their per-document rates compare directly.
constexpr int kDocumente = 10000;

// Builds the i-th record deterministically: the id suffix 100000 + i keeps every id distinct and
// six digits long for i below 900000, so each save here inserts a new row.
ziri::db::Document document(int i) {
  ziri::db::Document d;
  d.id = "65a1b2c3d4e5f60718" + std::to_string(100000 + i);
  d.tip = "REC";
  d.tip_eticheta = "Recomandare";
  d.titlu = "Recomandare de orientare școlară " + std::to_string(i);
  d.copil = "Maria Ionescu";
  d.scoala = "Școala Gimnazială nr. 3";
  d.numar = std::to_string(i) + "/2024";
  d.fisier = "recomandare.pdf";
  d.mime = "application/pdf";
  d.marime = 123456;
  // One record in three (i = 0, 3, 6, …) gets the other state.
  d.stare = i % 3 == 0 ? "acceptat" : "de_semnat";
  d.actualizat = 1700000000 + i;
  return d;
}

// Both benchmarks open the store through this, with the same constant key, so the unencrypted one
// writes into the table this open leaves in place.
ziri::db::Db deschide(const std::filesystem::path& cale) {
  std::array<std::uint8_t, 32> o{};
  o.fill(5);
  return ziri::db::Db{std::move(*ziri::db::Db::deschide(cale)), ziri::CheieDate(o)};
}

void BM_StocareCifrata(benchmark::State& s) {
  // A new temporary folder each iteration starts from an empty database, and its setup falls
  // inside the timed loop.
  for (auto _ : s) {
    ziri::teste::DosarTemp dosar;
    auto db = deschide(dosar.cale() / ziri::db::kNumeBaza);
    for (int i = 0; i < kDocumente; ++i)
      if (!db.salveaza_document(document(i))) s.SkipWithError("insert failed");
    // The size check catches any insert that failed or went missing.
    auto lista = db.lista_documente(std::nullopt);
    if (!lista || lista->size() != kDocumente) s.SkipWithError("list failed");
    benchmark::DoNotOptimize(lista);
  }
  s.SetItemsProcessed(s.iterations() * kDocumente);
}
// MinTime keeps repeating whole iterations until at least 3 seconds are measured.
BENCHMARK(BM_StocareCifrata)->Unit(benchmark::kMillisecond)->MinTime(3.0);

// The same upsert and query with the record's JSON stored as it is.
void BM_StocareNecifrata(benchmark::State& s) {
  // Parameters ?1 to ?5 are bound in this order below; date takes the serialized JSON as-is.
  const char* upsert =
      "INSERT INTO documente(id, tip, stare, actualizat, date) VALUES(?1, ?2, ?3, ?4, ?5)\n"
      "         ON CONFLICT(id) DO UPDATE SET tip = excluded.tip, stare = excluded.stare,\n"
      "                                       actualizat = excluded.actualizat, date = "
      "excluded.date";
  for (auto _ : s) {
    ziri::teste::DosarTemp dosar;
    auto db = deschide(dosar.cale() / ziri::db::kNumeBaza);
    // The store's own connection, so both sides run on the same connection settings.
    sqlite3* c = db.conexiune.get();
    for (int i = 0; i < kDocumente; ++i) {
      auto d = document(i);
      auto json = d.serialize();
      sqlite3_stmt* st = nullptr;
      // Preparing for every row puts statement compilation into each insert's cost.
      sqlite3_prepare_v2(c, upsert, -1, &st, nullptr);
      // SQLITE_TRANSIENT has SQLite copy each value at bind time.
      sqlite3_bind_text(st, 1, d.id.data(), static_cast<int>(d.id.size()), SQLITE_TRANSIENT);
      sqlite3_bind_text(st, 2, d.tip.data(), static_cast<int>(d.tip.size()), SQLITE_TRANSIENT);
      sqlite3_bind_text(st, 3, d.stare.data(), static_cast<int>(d.stare.size()), SQLITE_TRANSIENT);
      sqlite3_bind_int64(st, 4, d.actualizat);
      sqlite3_bind_blob(st, 5, json.data(), static_cast<int>(json.size()), SQLITE_TRANSIENT);
      // With no explicit transaction open, each step commits on its own.
      if (sqlite3_step(st) != SQLITE_DONE) s.SkipWithError("insert failed");
      sqlite3_finalize(st);
    }
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(c, "SELECT date FROM documente ORDER BY actualizat DESC", -1, &st, nullptr);
    std::vector<std::string> bloburi;
    // Each blob is copied out before finalize, since column pointers are valid only until the next
    // step or finalize.
    while (sqlite3_step(st) == SQLITE_ROW)
      bloburi.emplace_back(static_cast<const char*>(sqlite3_column_blob(st, 0)),
                           static_cast<std::size_t>(sqlite3_column_bytes(st, 0)));
    sqlite3_finalize(st);
    std::vector<ziri::db::Document> lista;
    // Parsing each row is the counterpart of the encrypted side's decryption plus parsing.
    for (const auto& b : bloburi) lista.push_back(*ziri::db::Document::deserialize(b));
    if (lista.size() != kDocumente) s.SkipWithError("list failed");
    benchmark::DoNotOptimize(lista);
  }
  s.SetItemsProcessed(s.iterations() * kDocumente);
}
BENCHMARK(BM_StocareNecifrata)->Unit(benchmark::kMillisecond)->MinTime(3.0);

}  // namespace

BENCHMARK_MAIN();
