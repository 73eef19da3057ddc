/*
 * Tests the encrypted SQLite store: opening and schema creation, file and folder modes, settings,
 * documents, stored files and the error texts. Each test opens the database inside a temporary
 * folder and pairs the connection with a data key. Values written through Db come back only
 * through that key, so tests that plant raw blobs with the sqlite3 API either encrypt them with
 * seif::cifreaza or damage them on purpose. Raw SQL through the fixture reads counts and columns
 * beside the Db methods to check what the rows really hold. Forked processes and open write
 * transactions test crash survival, locking and folding of the write-ahead log.
 */
#include "db/db.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <functional>

#include "dosar_temp.h"

namespace ziri::db {
namespace {

// Builds a 32-byte key with every byte set to b. A different b gives a different key, which the
// tests use to show one key cannot read what another wrote.
CheieDate cheie(std::uint8_t b) {
  std::array<std::uint8_t, 32> o{};
  o.fill(b);
  return CheieDate(o);
}

struct Baza : ::testing::Test {
  teste::DosarTemp dosar;
  CheieDate k = cheie(3);

  std::filesystem::path cale() const { return dosar.cale() / kNumeBaza; }
  // Throws on failure so tests can use the result as a value. Each call opens a separate
  // connection to the same file, with its own copy of k.
  Db deschide() {
    auto c = Db::deschide(cale());
    if (!c) throw std::runtime_error(c.error().text());
    return Db{std::move(*c), k.copie()};
  }
  // Returns the first column of the first result row as an integer, or -1 when there is no row.
  std::int64_t numar(Db& db, const std::string& sql) {
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db.conexiune.get(), sql.c_str(), -1, &s, nullptr);
    std::int64_t n = -1;
    if (sqlite3_step(s) == SQLITE_ROW) n = sqlite3_column_int64(s, 0);
    sqlite3_finalize(s);
    return n;
  }
  static Document document(std::string id, std::string stare, std::int64_t actualizat) {
    Document d;
    d.id = std::move(id);
    d.tip = "REC";
    d.titlu = "Recomandare pentru Maria Ionescu";
    d.copil = "Maria Ionescu";
    d.scoala = "Liceul Teoretic Avram Iancu";
    d.fisier = "rec.pdf";
    d.mime = "application/pdf";
    d.marime = 10;
    d.stare = std::move(stare);
    d.actualizat = actualizat;
    return d;
  }
};

std::vector<std::string> iduri(const std::vector<Document>& v) {
  std::vector<std::string> r;
  for (const auto& d : v) r.push_back(d.id);
  return r;
}

// Returns the permission bits, including the setuid, setgid and sticky bits, or 0 when stat fails,
// so a missing file never looks like a valid mode.
mode_t mod(const std::filesystem::path& p) {
  struct stat st {};
  if (::stat(p.c_str(), &st) != 0) return 0;
  return st.st_mode & 07777;
}

// Under the usual umask the store must still be the owner's alone: a new
// folder and one left by an earlier version with wider modes.
TEST_F(Baza, DosarulSiFisiereleSuntAleProprietarului) {
  struct Caz {
    const char* nume;
    bool exista_larg;
  };
  // Under umask 022 a plain create would give 0755 folders and 0644 files. The store must narrow a
  // new folder and a pre-made wide one to 0700, and the database, -wal and -shm files to 0600.
  const mode_t masca = ::umask(022);
  for (const Caz& c : {Caz{"nou", false}, Caz{"vechi, larg", true}}) {
    const auto d = dosar.cale() / c.nume;
    const auto baza = d / kNumeBaza;
    if (c.exista_larg) {
      std::filesystem::create_directories(d);
      ::chmod(d.c_str(), 0755);
      std::ofstream(baza.string());
      ::chmod(baza.c_str(), 0644);
    }
    auto conexiune = Db::deschide(baza);
    ASSERT_TRUE(conexiune) << c.nume << ": " << conexiune.error().text();
    Db db{std::move(*conexiune), k.copie()};
    // Writing a setting makes the -wal and -shm files exist before their modes are checked.
    ASSERT_TRUE(db.seteaza_setare("server", "https://a.ro")) << c.nume;
    EXPECT_EQ(mod(d), 0700u) << c.nume;
    for (const char* sufix : {"", "-wal", "-shm"})
      EXPECT_EQ(mod(baza.string() + sufix), 0600u) << c.nume << sufix;
  }
  ::umask(masca);
}

TEST_F(Baza, PrimaDeschidereCreeazaSchema) {
  // The parent folders a/b do not exist yet; opening must create them along with the five schema
  // objects.
  auto sub = dosar.cale() / "a" / "b" / kNumeBaza;
  auto c = Db::deschide(sub);
  ASSERT_TRUE(c) << c.error().text();
  Db db{std::move(*c), k.copie()};
  EXPECT_EQ(numar(db,
                  "SELECT count(*) FROM sqlite_master WHERE name IN "
                  "('documente','fisiere','setari','jurnal','idx_documente_stare')"),
            5);
  EXPECT_EQ(numar(db,
                  "SELECT count(*) FROM sqlite_master WHERE sql LIKE '%cifrat (inclusiv "
                  "tokenul de autentificare)%'"),
            1);
  ASSERT_TRUE(db.seteaza_setare("server", "https://x"));
  // A second connection to the same path reads the setting back, so the schema and the data
  // persist across opens.
  Db din_nou{std::move(*Db::deschide(sub)), k.copie()};
  EXPECT_EQ(*din_nou.citeste_setare("server"), "https://x");
}

TEST_F(Baza, EroriLaDeschidere) {
  // A 4096-byte file of 'x' is not a database. A path below a regular file cannot be opened, and
  // its error text ends with that path.
  std::ofstream(dosar.cale() / "nu-e-baza.db") << std::string(4096, 'x');
  std::ofstream(dosar.cale() / "fisier") << "x";
  struct Caz {
    std::filesystem::path cale;
    std::string text;
  };
  const Caz cazuri[] = {
      {dosar.cale() / "nu-e-baza.db", "baza locală: file is not a database"},
      {dosar.cale() / "fisier" / kNumeBaza, "baza locală: unable to open database file: " +
                                                (dosar.cale() / "fisier" / kNumeBaza).string()},
  };
  for (const auto& c : cazuri) {
    auto r = Db::deschide(c.cale);
    ASSERT_FALSE(r) << c.cale;
    EXPECT_EQ(r.error().text(), c.text);
  }
}

// Writing the same key twice replaces the value, leaving one row. Keys are case-sensitive, so
// "Token" is not found.
TEST_F(Baza, Setari) {
  auto db = deschide();
  EXPECT_EQ(*db.citeste_setare("token"), std::nullopt);
  ASSERT_TRUE(db.seteaza_setare("token", "unu"));
  ASSERT_TRUE(db.seteaza_setare("token", "doi"));
  EXPECT_EQ(*db.citeste_setare("token"), "doi");
  EXPECT_EQ(*db.citeste_setare("Token"), std::nullopt);
  EXPECT_EQ(numar(db, "SELECT count(*) FROM setari"), 1);

  // Stored bytes that are not UTF-8 read back with U+FFFD, one per bad sequence.
  const std::string brut =
      "a\xff"
      "b\xe2\x82"
      "c\xf0\x9f\x98\x80";
  auto blob =
      seif::cifreaza(k, std::span(reinterpret_cast<const std::uint8_t*>(brut.data()), brut.size()));
  sqlite3_stmt* s = nullptr;
  sqlite3_prepare_v2(db.conexiune.get(), "INSERT INTO setari VALUES('rau', ?1)", -1, &s, nullptr);
  sqlite3_bind_blob(s, 1, blob->data(), static_cast<int>(blob->size()), SQLITE_TRANSIENT);
  ASSERT_EQ(sqlite3_step(s), SQLITE_DONE);
  sqlite3_finalize(s);
  EXPECT_EQ(*db.citeste_setare("rau"),
            "a\xEF\xBF\xBD"
            "b\xEF\xBF\xBD"
            "c\xf0\x9f\x98\x80");
}

// The list is ordered by actualizat, newest first: d (400), b (300), c (200), a (100). The filter
// is an exact, case-sensitive match, and an empty string matches nothing rather than meaning no
// filter.
TEST_F(Baza, DocumenteOrdineSiFiltru) {
  auto db = deschide();
  struct Rand {
    const char* id;
    const char* stare;
    std::int64_t la;
  };
  for (const Rand& r : {Rand{"a", "de_semnat", 100}, Rand{"b", "trimis", 300},
                        Rand{"c", "de_semnat", 200}, Rand{"d", "acceptat", 400}})
    ASSERT_TRUE(db.salveaza_document(document(r.id, r.stare, r.la)));
  struct Caz {
    std::optional<std::string> filtru;
    std::vector<std::string> iduri;
  };
  const Caz cazuri[] = {
      {std::nullopt, {"d", "b", "c", "a"}},
      {"de_semnat", {"c", "a"}},
      {"De_semnat", {}},
      {"", {}},
      {"necunoscut", {}},
  };
  for (const auto& c : cazuri) {
    auto lista = db.lista_documente(c.filtru);
    ASSERT_TRUE(lista) << lista.error().text();
    EXPECT_EQ(iduri(*lista), c.iduri) << c.filtru.value_or("(none)");
  }
  EXPECT_EQ(*db.document("c"), document("c", "de_semnat", 200));
  EXPECT_EQ(*db.document("z"), std::nullopt);
}

// Saving a document again with the same id updates it in place: one row, the new state and
// timestamp, and its files kept.
TEST_F(Baza, UpsertulPastreazaFisierele) {
  auto db = deschide();
  ASSERT_TRUE(db.salveaza_document(document("a", "de_semnat", 1)));
  ziri::Octeti pdf = {'%', 'P', 'D', 'F'}, semnat = {'S'};
  ASSERT_TRUE(db.salveaza_fisier("a", "original", pdf));
  ASSERT_TRUE(db.salveaza_fisier("a", "semnat", semnat));
  auto d = document("a", "semnat_local", 2);
  d.titlu = "alt titlu";
  ASSERT_TRUE(db.salveaza_document(d));
  EXPECT_EQ(numar(db, "SELECT count(*) FROM documente"), 1);
  EXPECT_EQ(numar(db, "SELECT actualizat FROM documente WHERE stare = 'semnat_local'"), 2);
  EXPECT_EQ(**db.fisier("a", "original"), pdf);
  EXPECT_EQ(**db.fisier("a", "semnat"), semnat);

  // Replacing one kind leaves the other row alone.
  sqlite3_exec(db.conexiune.get(), "UPDATE fisiere SET adaugat = 0", nullptr, nullptr, nullptr);
  ASSERT_TRUE(db.salveaza_fisier("a", "original", semnat));
  EXPECT_EQ(**db.fisier("a", "original"), semnat);
  EXPECT_EQ(**db.fisier("a", "semnat"), semnat);
  EXPECT_GT(numar(db, "SELECT adaugat FROM fisiere WHERE fel = 'original'"), 0);
  EXPECT_EQ(numar(db, "SELECT adaugat FROM fisiere WHERE fel = 'semnat'"), 0);
  EXPECT_EQ(*db.fisier("a", "altul"), std::nullopt);

  // Deleting the document takes its files with it.
  ASSERT_TRUE(db.executa("DELETE FROM documente WHERE id = ?1", "a"));
  EXPECT_EQ(numar(db, "SELECT count(*) FROM fisiere"), 0);
  auto r = db.salveaza_fisier("a", "original", pdf);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text(), "baza locală: FOREIGN KEY constraint failed");
}

// seteaza_starea on an unknown id succeeds and inserts nothing. On a known id it sets the state,
// clears the error message, refreshes actualizat and keeps the other fields. The plain stare and
// actualizat columns agree with the decrypted document.
TEST_F(Baza, SeteazaStarea) {
  auto db = deschide();
  auto d = document("a", "eroare", 5);
  d.mesaj_eroare = "token absent";
  ASSERT_TRUE(db.salveaza_document(d));
  ASSERT_TRUE(db.seteaza_starea("z", "acceptat", std::nullopt));
  EXPECT_EQ(numar(db, "SELECT count(*) FROM documente"), 1);
  auto inainte = acum();
  ASSERT_TRUE(db.seteaza_starea("a", "de_semnat", std::nullopt));
  auto dupa = **db.document("a");
  EXPECT_EQ(dupa.stare, "de_semnat");
  EXPECT_EQ(dupa.mesaj_eroare, std::nullopt);
  EXPECT_GE(dupa.actualizat, inainte);
  EXPECT_EQ(dupa.titlu, d.titlu);
  EXPECT_EQ(numar(db, "SELECT count(*) FROM documente WHERE stare = 'de_semnat' AND actualizat = " +
                          std::to_string(dupa.actualizat)),
            1);
}

TEST_F(Baza, UnRandStricatStricaLista) {
  auto db = deschide();
  for (const char* id : {"a", "b", "c"})
    ASSERT_TRUE(db.salveaza_document(document(id, "de_semnat", 1)));
  // Overwrites a row's date blob directly, bypassing Db's encryption.
  auto scrie_brut = [&](Db& baza, const char* id, const ziri::Octeti& blob) {
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(baza.conexiune.get(), "UPDATE documente SET date = ?1 WHERE id = ?2", -1, &s,
                       nullptr);
    sqlite3_bind_blob(s, 1, blob.data(), static_cast<int>(blob.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(s, 2, id, -1, SQLITE_TRANSIENT);
    ASSERT_EQ(sqlite3_step(s), SQLITE_DONE);
    sqlite3_finalize(s);
  };
  const std::string nejson = "{\"id\":1}";
  struct Caz {
    const char* ce;
    std::function<void(Db&)> strica;
    std::string text;
  };
  // Each case damages rows, expects the whole list to fail with that row's error text, and is
  // rolled back by its savepoint. Every case therefore starts from the same three good rows.
  const Caz cazuri[] = {
      {"a flipped byte",
       [&](Db& baza) {
         auto sql = "SELECT date FROM documente WHERE id = 'b'";
         sqlite3_stmt* s = nullptr;
         sqlite3_prepare_v2(baza.conexiune.get(), sql, -1, &s, nullptr);
         sqlite3_step(s);
         auto p = static_cast<const std::uint8_t*>(sqlite3_column_blob(s, 0));
         ziri::Octeti blob(p, p + sqlite3_column_bytes(s, 0));
         sqlite3_finalize(s);
         // Flipping one bit at offset 20 inside the encrypted blob makes decryption fail.
         blob[20] ^= 0x40;
         scrie_brut(baza, "b", blob);
       },
       "date locale deteriorate: nu s-a putut descifra"},
      {"a short blob",
       [&](Db& baza) {
         scrie_brut(baza, "b", {1, 2});
       },
       "date locale deteriorate: blob prea scurt"},
      {"a text in place of the blob",
       [](Db& baza) {
         ASSERT_TRUE(baza.executa_lot("UPDATE documente SET date = 'abc' WHERE id = 'b'"));
       },
       "baza locală: Invalid column type Text at index: 0, name: date"},
      {"authentic, but not a document",
       [&](Db& baza) {
         scrie_brut(
             baza, "c",
             *seif::cifreaza(k, std::span(reinterpret_cast<const std::uint8_t*>(nejson.data()),
                                          nejson.size())));
       },
       "date nevalide: invalid type: integer `1`, expected a string at line 1 column "},
      {"two bad rows: the error of the one listed first",
       [&](Db& baza) {
         scrie_brut(baza, "b", {1, 2});
         scrie_brut(
             baza, "c",
             *seif::cifreaza(k, std::span(reinterpret_cast<const std::uint8_t*>(nejson.data()),
                                          nejson.size())));
         // Setting b's actualizat to 2 lists b before c (both started at 1), so b's short-blob
         // error is the one reported.
         ASSERT_TRUE(baza.executa_lot("UPDATE documente SET actualizat = 2 WHERE id = 'b'"));
       },
       "date locale deteriorate: blob prea scurt"},
  };
  for (const auto& c : cazuri) {
    ASSERT_TRUE(db.executa_lot("SAVEPOINT s"));
    c.strica(db);
    auto lista = db.lista_documente(std::nullopt);
    ASSERT_FALSE(lista) << c.ce;
    EXPECT_TRUE(lista.error().text().starts_with(c.text)) << c.ce << ": " << lista.error().text();
    ASSERT_TRUE(db.executa_lot("ROLLBACK TO s; RELEASE s"));
  }
  ASSERT_TRUE(db.lista_documente(std::nullopt));
  // Another key cannot read what this one wrote.
  ASSERT_TRUE(db.seteaza_setare("server", "s"));
  // A connection with key 4 on the same file finds key 3's data undecryptable.
  Db strain{std::move(*Db::deschide(cale())), cheie(4)};
  auto r = strain.citeste_setare("server");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text(), "date locale deteriorate: nu s-a putut descifra");
}

// jurnal returns nothing and reports no failure. After every row is deleted, the next entry still
// gets id 3, so ids are not reused. An entry written with no details stores NULL in detalii.
TEST_F(Baza, JurnalulNuEsueazaSiNuRefoloseteIduri) {
  auto db = deschide();
  db.jurnal("unu");
  db.jurnal("doi");
  ASSERT_TRUE(
      db.executa_lot("DELETE FROM fisiere; DELETE FROM documente; DELETE FROM setari; "
                     "DELETE FROM jurnal;"));
  db.jurnal("trei");
  EXPECT_EQ(numar(db, "SELECT id FROM jurnal WHERE ce = 'trei'"), 3);
  EXPECT_EQ(numar(db, "SELECT count(*) FROM jurnal WHERE detalii IS NULL"), 1);
  ASSERT_TRUE(db.executa_lot("DROP TABLE jurnal"));
  db.jurnal("patru");  // lost, silently
}

// While a write transaction is open, another connection reads the last committed value without
// waiting, well under a second. After the commit it reads the new value.
TEST_F(Baza, CititorulNuAsteaptaScriitorul) {
  auto scriitor = deschide();
  auto cititor = deschide();
  ASSERT_TRUE(scriitor.seteaza_setare("server", "vechi"));
  ASSERT_TRUE(scriitor.executa_lot("BEGIN IMMEDIATE"));
  ASSERT_TRUE(scriitor.seteaza_setare("server", "nou"));
  auto inceput = std::chrono::steady_clock::now();
  EXPECT_EQ(*cititor.citeste_setare("server"), "vechi");
  EXPECT_LT(std::chrono::steady_clock::now() - inceput, std::chrono::seconds(1));
  ASSERT_TRUE(scriitor.executa_lot("COMMIT"));
  EXPECT_EQ(*cititor.citeste_setare("server"), "nou");
}

// A second writer blocked by an open transaction waits about five seconds, then fails with
// "database is locked". Its value is not stored, so after the first commits the setting is still
// absent.
TEST_F(Baza, ScriitorBlocatPesteCinciSecunde) {
  auto primul = deschide();
  auto al_doilea = deschide();
  ASSERT_TRUE(primul.executa_lot("BEGIN IMMEDIATE"));
  auto inceput = std::chrono::steady_clock::now();
  auto r = al_doilea.seteaza_setare("server", "x");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text(), "baza locală: database is locked");
  EXPECT_GE(std::chrono::steady_clock::now() - inceput, std::chrono::milliseconds(4900));
  ASSERT_TRUE(primul.executa_lot("COMMIT"));
  EXPECT_EQ(*al_doilea.citeste_setare("server"), std::nullopt);
}

std::string continut(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Names, the token, the account text and the PDF content must not appear in plain text in the
// write-ahead log while the connection is open, nor in the database file after it closes.
TEST_F(Baza, FisiereleNuContinNimicInClar) {
  const std::string pdf = "%PDF-1.7 continut-secret-al-pdf-ului";
  const std::vector<std::string> secrete = {
      "Maria Ionescu",    "Recomandare pentru",          "Liceul Teoretic Avram Iancu",
      "tok-9f8e7d6c5b4a", "continut-secret-al-pdf-ului", "Director Școală"};
  {
    auto db = deschide();
    ASSERT_TRUE(db.salveaza_document(document("a", "de_semnat", 1)));
    ziri::Octeti octeti(pdf.begin(), pdf.end());
    ASSERT_TRUE(db.salveaza_fisier("a", "original", octeti));
    ASSERT_TRUE(db.seteaza_setare("token", "tok-9f8e7d6c5b4a"));
    ASSERT_TRUE(db.seteaza_setare("cont", R"({"nume":"Director Școală"})"));
    // Still open: the rows sit in the write-ahead log too.
    auto wal = continut(cale().string() + "-wal");
    ASSERT_FALSE(wal.empty());
    for (const auto& s : secrete) EXPECT_EQ(wal.find(s), std::string::npos) << s;
  }
  auto baza = continut(cale());
  ASSERT_FALSE(baza.empty());
  for (const auto& s : secrete) EXPECT_EQ(baza.find(s), std::string::npos) << s;
}

// Whatever a file's size against the reader's pieces (none, one, a piece's
// edges, several), it reads back byte-equal, the caller keeps its bytes, and
// the row holds the one-blob format, so a blob written whole by cifreaza (as
// older versions did) reads back too, whole or in pieces.
TEST_F(Baza, FisierulScrisInBucatiSeCitesteLaFel) {
  auto db = deschide();
  ASSERT_TRUE(db.salveaza_document(document("a", "de_semnat", 1)));
  const std::size_t b = seif::kBucataClara;
  // The sizes cover an empty file, one byte, 1 MiB and one past it, and one below, at and above a
  // reader piece kBucataClara. 2b + 12345 makes three pieces.
  for (std::size_t marime : {std::size_t{0}, std::size_t{1}, std::size_t{1} << 20,
                             (std::size_t{1} << 20) + 1, b - 1, b, b + 1, 2 * b + 12345}) {
    ziri::Octeti pdf(marime);
    // The i × 7919 >> 5 pattern keeps the bytes varied, so swapped or repeated pieces would not
    // compare equal.
    for (std::size_t i = 0; i < marime; ++i) pdf[i] = static_cast<std::uint8_t>(i * 7919 >> 5);
    const ziri::Octeti scris = pdf;
    ASSERT_TRUE(db.salveaza_fisier("a", "semnat", pdf)) << marime;
    // Saving must leave the caller's vector unchanged.
    EXPECT_EQ(pdf, scris) << marime;
    EXPECT_EQ(**db.fisier("a", "semnat"), pdf) << marime;
    // The stored length must equal seif::marime_blob of the plain size, which ties the row to the
    // single-blob format.
    EXPECT_EQ(numar(db, "SELECT length(continut) FROM fisiere WHERE fel = 'semnat'"),
              static_cast<std::int64_t>(seif::marime_blob(marime)));
    // The stored blob is one cifreaza() blob.
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db.conexiune.get(), "SELECT continut FROM fisiere WHERE fel = 'semnat'", -1,
                       &s, nullptr);
    ASSERT_EQ(sqlite3_step(s), SQLITE_ROW);
    auto p = static_cast<const std::uint8_t*>(sqlite3_column_blob(s, 0));
    ziri::Octeti blob(p, p + sqlite3_column_bytes(s, 0));
    sqlite3_finalize(s);
    EXPECT_EQ(*seif::descifreaza(k, blob), pdf) << marime;

    // The same bytes stored whole, the way earlier versions wrote them.
    ASSERT_TRUE(db.executa_lot("DELETE FROM fisiere WHERE fel = 'original'"));
    auto vechi = *seif::cifreaza(k, pdf);
    sqlite3_prepare_v2(db.conexiune.get(), "INSERT INTO fisiere VALUES('a', 'original', ?1, 5)", -1,
                       &s, nullptr);
    sqlite3_bind_blob(s, 1, vechi.data(), static_cast<int>(vechi.size()), SQLITE_TRANSIENT);
    ASSERT_EQ(sqlite3_step(s), SQLITE_DONE);
    sqlite3_finalize(s);
    EXPECT_EQ(**db.fisier("a", "original"), pdf) << marime;
    std::size_t bucati = 0;
    ziri::Octeti adunat;
    ASSERT_TRUE(*db.citeste_fisier("a", "original", [&](auto bucata, std::size_t total) {
      EXPECT_EQ(total, marime);
      EXPECT_LE(bucata.size(), b);
      ++bucati;
      adunat.insert(adunat.end(), bucata.begin(), bucata.end());
    }));
    EXPECT_EQ(adunat, pdf);
    // Expected pieces are ceil(marime / b). For example, b + 1 gives 2 and 0 gives none, so an
    // empty file makes no callback.
    EXPECT_EQ(bucati, (marime + b - 1) / b) << marime;
  }
  EXPECT_EQ(*db.fisier("a", "lipsa"), std::nullopt);
  // A missing kind reads as nullopt from fisier and as false from citeste_fisier.
  EXPECT_EQ(*db.citeste_fisier("a", "lipsa", [](auto, std::size_t) {}), false);
}

// A large file's store leaves its pages in the write-ahead log: a kill -9
// right after it loses nothing, and the next connection to close folds the
// log back into the database file, so the log does not keep growing.
TEST_F(Baza, FisierMareSupravietuiesteUciderii) {
  ziri::Octeti pdf((std::size_t{8} << 20) + 3);
  for (std::size_t i = 0; i < pdf.size(); ++i) pdf[i] = static_cast<std::uint8_t>(i * 31 >> 3);
  {
    auto db = deschide();
    ASSERT_TRUE(db.salveaza_document(document("a", "de_semnat", 1)));
  }
  // The first connection is closed before the fork, so the child opens its own. The child exits
  // with status 1 if saving fails, so the parent can tell that apart from the SIGKILL it expects.
  pid_t copil = ::fork();
  ASSERT_GE(copil, 0);
  if (copil == 0) {
    auto db = deschide();
    if (!db.salveaza_fisier("a", "semnat", pdf)) ::_exit(1);
    ::kill(::getpid(), SIGKILL);
    ::_exit(2);
  }
  int stare = 0;
  ASSERT_EQ(::waitpid(copil, &stare, 0), copil);
  ASSERT_TRUE(WIFSIGNALED(stare) && WTERMSIG(stare) == SIGKILL) << stare;
  const auto wal = cale().string() + "-wal";
  // After the kill, the database file is smaller than the PDF and the log is larger, so the file's
  // pages are only in the log.
  EXPECT_LT(std::filesystem::file_size(cale()), pdf.size());
  EXPECT_GT(std::filesystem::file_size(wal), pdf.size());
  {
    auto db = deschide();
    EXPECT_EQ(**db.fisier("a", "semnat"), pdf);
  }
  // Closing the reopened connection folds the log into the database file and removes the log. The
  // file then holds the PDF, and a fresh connection reads it back.
  EXPECT_FALSE(std::filesystem::exists(wal));
  EXPECT_GT(std::filesystem::file_size(cale()), pdf.size());
  EXPECT_EQ(**deschide().fisier("a", "semnat"), pdf);
}

// A file that cannot be stored leaves no row, and a damaged one is refused
// whole, by both readers, with the texts a damaged document gets.
TEST_F(Baza, FisierRefuzatSauStricat) {
  auto db = deschide();
  ziri::Octeti pdf(5000, 0x25);
  // Saving for a missing document fails the foreign key and leaves no row. The caller's bytes are
  // unchanged.
  auto r = db.salveaza_fisier("nu-exista", "original", pdf);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text(), "baza locală: FOREIGN KEY constraint failed");
  EXPECT_EQ(numar(db, "SELECT count(*) FROM fisiere"), 0);
  // The caller's bytes are given back as they were, refused or not.
  EXPECT_EQ(pdf, ziri::Octeti(5000, 0x25));

  ASSERT_TRUE(db.salveaza_document(document("a", "de_semnat", 1)));
  struct Caz {
    const char* ce;
    const char* sql;
    std::string text;
  };
  // The first SQL keeps all but the last 17 bytes, writes 0x01 in place of a 0x00 byte or 0x00 in
  // place of anything else, and keeps the final 16. The byte just before the tag therefore always
  // changes.
  const Caz cazuri[] = {
      // The byte before the tag turned into its complement's, never itself.
      {"a flipped byte in the last piece",
       "UPDATE fisiere SET continut = CAST(substr(continut, 1, length(continut) - 17) || "
       "iif(substr(continut, length(continut) - 16, 1) = x'00', x'01', x'00') || "
       "substr(continut, length(continut) - 15) AS BLOB)",
       "date locale deteriorate: nu s-a putut descifra"},
      {"a short blob", "UPDATE fisiere SET continut = x'0102'",
       "date locale deteriorate: blob prea scurt"},
      {"a text in place of the blob", "UPDATE fisiere SET continut = 'abc'",
       "baza locală: Invalid column type Text at index: 0, name: continut"},
  };
  for (const auto& c : cazuri) {
    // Each case first stores a good file, then damages it. Both readers must refuse it with the
    // same text.
    ASSERT_TRUE(db.salveaza_fisier("a", "original", pdf));
    ASSERT_TRUE(db.executa_lot(c.sql)) << c.ce;
    auto citit = db.fisier("a", "original");
    ASSERT_FALSE(citit) << c.ce;
    EXPECT_EQ(citit.error().text(), c.text) << c.ce;
    auto bucati = db.citeste_fisier("a", "original", [](auto, std::size_t) {});
    ASSERT_FALSE(bucati) << c.ce;
    EXPECT_EQ(bucati.error().text(), c.text) << c.ce;
  }
}

}  // namespace
}  // namespace ziri::db
