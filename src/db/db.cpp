/*
 * A local SQLite store of documents, their files, settings and a log. Document data, file contents
 * and setting values are encrypted with the connection's data key `cheie_date`. Deschide creates
 * the file with private permissions, switches to WAL and applies the schema. A document is written
 * in two steps: sigileaza serialises and encrypts it without touching the connection, then
 * scrie_document upserts the sealed row. Reads decrypt a row's BLOB where SQLite holds it.
 * Frequent statements are prepared once per SQL text and kept in `pastrate`, marked busy while in
 * use. incepe_tranzactia and incheie_tranzactia must be called in pairs.
 */
#include "db/db.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <unistd.h>

#include <cctype>
#include <chrono>

#include "secret/secret.h"
#include "text/text.h"

namespace ziri::db {

namespace {

// The notes in the column lists are SQL comments, which SQLite keeps in the
// stored table definitions.
constexpr const char* kSchema[] = {
    R"(CREATE TABLE IF NOT EXISTS documente (
    id          TEXT PRIMARY KEY,
    tip         TEXT NOT NULL,
    stare       TEXT NOT NULL,
    actualizat  INTEGER NOT NULL,
    date        BLOB NOT NULL  -- cifrat: tot ce înseamnă nume de copil, școală, titlu
))",
    R"(CREATE INDEX IF NOT EXISTS idx_documente_stare ON documente(stare, actualizat))",
    R"(CREATE TABLE IF NOT EXISTS fisiere (
    document_id TEXT NOT NULL,
    fel         TEXT NOT NULL,  -- 'original' sau 'semnat'
    continut    BLOB NOT NULL,  -- cifrat
    adaugat     INTEGER NOT NULL,
    PRIMARY KEY (document_id, fel),
    FOREIGN KEY (document_id) REFERENCES documente(id) ON DELETE CASCADE
))",
    R"(CREATE TABLE IF NOT EXISTS setari (
    cheie   TEXT PRIMARY KEY,
    valoare BLOB NOT NULL  -- cifrat (inclusiv tokenul de autentificare)
))",
    R"(CREATE TABLE IF NOT EXISTS jurnal (
    id      INTEGER PRIMARY KEY AUTOINCREMENT,
    la      INTEGER NOT NULL,
    ce      TEXT NOT NULL,
    detalii BLOB  -- cifrat, opțional
))",
};

// Read-write, created if absent, URI names allowed, and no connection mutex, so one connection
// must never be used by two threads at once.
constexpr int kFlaguri =
    SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
// The build fails if the combined flag value ever differs from the one fixed here.
static_assert(kFlaguri == 0x8046);

// Uses the connection's last message when there is a connection, otherwise SQLite's generic text
// for the code.
EroareBaza eroare_sqlite(sqlite3* c, int cod) {
  return EroareBaza{Sqlite{cod, c != nullptr ? sqlite3_errmsg(c) : sqlite3_errstr(cod)}};
}
// Errors from binding or column checks that SQLite itself did not raise carry code 0.
EroareBaza eroare_legare(std::string mesaj) { return EroareBaza{Sqlite{0, std::move(mesaj)}}; }

// A blob SQLite reads where it lies, while the statement runs: no copy at
// binding.
struct BlobPeLoc {
  // Bound with SQLITE_STATIC, so these bytes must stay alive and unchanged until the statement is
  // reset or finalised.
  std::span<const std::uint8_t> octeti;
};

// Finalises a statement of its own; gives a kept one back, reset, for its
// next use.
struct Finalizeaza {
  // Null for a statement owned by its object; otherwise points at the kept entry's busy flag.
  bool* ocupata = nullptr;
  void operator()(sqlite3_stmt* s) const {
    if (ocupata == nullptr) {
      sqlite3_finalize(s);
      return;
    }
    // Clearing the bindings also drops any SQLITE_STATIC pointer into the caller's memory before
    // the next user gets the statement.
    sqlite3_reset(s);
    sqlite3_clear_bindings(s);
    *ocupata = false;
  }
};

}  // namespace

// A cache of prepared statements keyed by their exact SQL text, owned by Db through `pastrate`.
struct InstructiuniPastrate {
  struct Intrare {
    std::string sql;
    sqlite3_stmt* s = nullptr;
    bool ocupata = false;
  };
  std::vector<std::unique_ptr<Intrare>> intrari;  // one per operation; the flags stay put
  ~InstructiuniPastrate() {
    for (auto& i : intrari) sqlite3_finalize(i->s);
  }
};

// Defined here, where InstructiuniPastrate is a complete type.
void EliberareInstructiuni::operator()(InstructiuniPastrate* p) const { delete p; }

namespace {

// One prepared statement, finalised when dropped, or one of the connection's
// kept statements, reset when dropped.
class Instructiune {
 public:
  // On failure SQLite leaves `s` null, so there is nothing to finalise.
  static Rez<Instructiune> pregateste(sqlite3* c, std::string_view sql) {
    sqlite3_stmt* s = nullptr;
    int rc = sqlite3_prepare_v2(c, sql.data(), static_cast<int>(sql.size()), &s, nullptr);
    if (rc != SQLITE_OK) return std::unexpected(eroare_sqlite(c, rc));
    return Instructiune(c, s, nullptr);
  }
  // The kept statement of this text; a fresh one while it is in use.
  static Rez<Instructiune> pastrata(Db& db, std::string_view sql) {
    // The cache is created on first use.
    if (!db.pastrate) db.pastrate.reset(new InstructiuniPastrate);
    InstructiuniPastrate::Intrare* gasita = nullptr;
    // A linear search by text; an entry is only appended when none matched, so each text appears
    // at most once.
    for (auto& i : db.pastrate->intrari)
      if (i->sql == sql) gasita = i.get();
    // Two live Instructiune objects never share a sqlite3_stmt: a nested use of the same text gets
    // a private statement that is finalised when dropped.
    if (gasita != nullptr && gasita->ocupata) return pregateste(db.conexiune.get(), sql);
    if (gasita == nullptr) {
      auto noua = pregateste(db.conexiune.get(), sql);
      if (!noua) return noua;
      auto intrare = std::make_unique<InstructiuniPastrate::Intrare>();
      intrare->sql = sql;
      // Ownership moves into the entry; the emptied temporary then finalises a null pointer, which
      // SQLite ignores.
      intrare->s = noua->s_.release();
      gasita = intrare.get();
      db.pastrate->intrari.push_back(std::move(intrare));
    }
    // Stays busy until the returned object is destroyed and Finalizeaza resets it.
    gasita->ocupata = true;
    return Instructiune(db.conexiune.get(), gasita->s, &gasita->ocupata);
  }

  // SQLITE_TRANSIENT makes SQLite copy the text, so the view may die right after binding.
  Rez<void> leaga(int i, std::string_view text) {
    return verifica(sqlite3_bind_text(s_.get(), i, text.data(), static_cast<int>(text.size()),
                                      SQLITE_TRANSIENT));
  }
  Rez<void> leaga(int i, std::span<const std::uint8_t> blob) {
    return verifica(sqlite3_bind_blob(s_.get(), i, blob.data(), static_cast<int>(blob.size()),
                                      SQLITE_TRANSIENT));
  }
  // The 64-bit call takes sizes beyond int range, and SQLITE_STATIC avoids the copy.
  Rez<void> leaga(int i, BlobPeLoc blob) {
    return verifica(sqlite3_bind_blob64(s_.get(), i, blob.octeti.data(),
                                        static_cast<sqlite3_uint64>(blob.octeti.size()),
                                        SQLITE_STATIC));
  }
  Rez<void> leaga(int i, std::int64_t n) { return verifica(sqlite3_bind_int64(s_.get(), i, n)); }
  std::int64_t intreg(int coloana) { return sqlite3_column_int64(s_.get(), coloana); }
  // A NULL column reads as an empty string.
  std::string text(int coloana) {
    auto p = reinterpret_cast<const char*>(sqlite3_column_text(s_.get(), coloana));
    return p != nullptr ? std::string(p) : std::string();
  }

  // True while a row is available.
  Rez<bool> pas() {
    int rc = sqlite3_step(s_.get());
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    return std::unexpected(eroare_sqlite(c_, rc));
  }
  // Steps once; a statement that yields a row also counts as success.
  Rez<void> ruleaza() {
    auto r = pas();
    if (!r) return std::unexpected(r.error());
    return {};
  }

  // The BLOB where SQLite holds it, valid until the next step.
  Rez<std::span<const std::uint8_t>> vedere_blob(int coloana) {
    int tip = sqlite3_column_type(s_.get(), coloana);
    // Checks the type first, so a NULL or text value is reported as an error and never read as a
    // BLOB.
    if (tip != SQLITE_BLOB)
      return std::unexpected(
          eroare_legare(fmt::format("Invalid column type {} at index: {}, name: {}", nume_tip(tip),
                                    coloana, sqlite3_column_name(s_.get(), coloana))));
    auto p = static_cast<const std::uint8_t*>(sqlite3_column_blob(s_.get(), coloana));
    auto n = sqlite3_column_bytes(s_.get(), coloana);
    // A zero-length BLOB comes back from SQLite as a null pointer and is returned as an empty
    // span.
    if (p == nullptr) return std::span<const std::uint8_t>();
    return std::span<const std::uint8_t>(p, static_cast<std::size_t>(n));
  }
  // Copies the bytes, so the result outlives the next step.
  Rez<Octeti> blob(int coloana) {
    auto v = vedere_blob(coloana);
    if (!v) return std::unexpected(v.error());
    return Octeti(v->begin(), v->end());
  }

 private:
  Instructiune(sqlite3* c, sqlite3_stmt* s, bool* ocupata) : c_(c), s_(s, Finalizeaza{ocupata}) {}
  Rez<void> verifica(int rc) {
    if (rc != SQLITE_OK) return std::unexpected(eroare_sqlite(c_, rc));
    return {};
  }
  static const char* nume_tip(int tip) {
    switch (tip) {
      case SQLITE_INTEGER:
        return "Integer";
      case SQLITE_FLOAT:
        return "Real";
      case SQLITE_TEXT:
        return "Text";
      case SQLITE_NULL:
        return "Null";
      default:
        // Covers SQLITE_BLOB and any other code.
        return "Blob";
    }
  }
  sqlite3* c_;
  std::unique_ptr<sqlite3_stmt, Finalizeaza> s_;
};

// Runs one or more semicolon-separated statements without parameters; sqlite3_exec's message is
// heap memory and must be freed with sqlite3_free.
Rez<void> lot(sqlite3* c, const char* sql) {
  char* mesaj = nullptr;
  int rc = sqlite3_exec(c, sql, nullptr, nullptr, &mesaj);
  if (rc == SQLITE_OK) return {};
  std::string text = mesaj != nullptr ? mesaj : sqlite3_errstr(rc);
  sqlite3_free(mesaj);
  return std::unexpected(EroareBaza{Sqlite{rc, std::move(text)}});
}

// The query helpers below share one shape: prepare, bind, step.
template <class... P>
Rez<Instructiune> legata(Rez<Instructiune> s, const P&... p) {
  if (!s) return s;
  int i = 0;
  Rez<void> r;
  ((r = r ? s->leaga(++i, p) : r), ...);
  if (!r) return std::unexpected(r.error());
  return s;
}
template <class... P>
Rez<Instructiune> cu_parametri(sqlite3* c, std::string_view sql, const P&... p) {
  return legata(Instructiune::pregateste(c, sql), p...);
}
// The same with the connection's kept statement of the operation.
template <class... P>
Rez<Instructiune> cu_parametri(Db& db, std::string_view sql, const P&... p) {
  return legata(Instructiune::pastrata(db, sql), p...);
}

// The BLOB of column 0 of the first row decrypted, or none without rows. It
// is decrypted where SQLite holds it: the encrypted bytes are not copied.
template <class... P>
Rez<std::optional<Octeti>> primul_blob_clar(Db& db, std::string_view sql, const P&... p) {
  // Uses the kept statement, so `s` stays busy until this function returns.
  auto s = cu_parametri(db, sql, p...);
  if (!s) return std::unexpected(s.error());
  auto rand = s->pas();
  if (!rand) return std::unexpected(rand.error());
  if (!*rand) return std::optional<Octeti>();
  auto b = s->vedere_blob(0);
  if (!b) return std::unexpected(b.error());
  // The view is valid only while `s` is neither stepped nor reset, which holds until the return.
  auto clar = seif::descifreaza(db.cheie_date, *b);
  if (!clar) return std::unexpected(EroareBaza{Seif{clar.error()}});
  return std::optional<Octeti>(std::move(*clar));
}

// A view over the same bytes, valid only while `s` is.
std::span<const std::uint8_t> octeti(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

}  // namespace

std::string EroareBaza::text() const {
  struct Text {
    std::string operator()(const Sqlite& e) const {
      return fmt::format("baza locală: {}", e.mesaj);
    }
    std::string operator()(const Seif& e) const { return e.eroare.text(); }
    std::string operator()(const JsonNevalid& e) const {
      return fmt::format("date nevalide: {}", e.mesaj);
    }
  };
  return std::visit(Text{}, fel);
}

// Whole seconds since the Unix epoch.
std::int64_t acum() {
  using namespace std::chrono;
  return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

Rez<Conexiune> Db::deschide(const std::filesystem::path& cale) {
  if (cale.has_parent_path()) seif::pregateste_dosarul(cale.parent_path());
  // SQLite creates the database with 0644 under the usual umask and gives the
  // -wal and -shm files the database's mode: made (or tightened) to 0600
  // first, all three stay private.
  if (int fd = ::open(cale.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, S_IRUSR | S_IWUSR); fd >= 0) {
    ::fchmod(fd, S_IRUSR | S_IWUSR);
    ::close(fd);
  }
  // These files exist only if an earlier run left them behind; a failing chmod is ignored.
  for (const char* sufix : {"-wal", "-shm"})
    ::chmod((cale.native() + sufix).c_str(), S_IRUSR | S_IWUSR);

  sqlite3* brut = nullptr;
  std::string text_cale = cale.string();
  int rc = sqlite3_open_v2(text_cale.c_str(), &brut, kFlaguri, nullptr);
  // Wrapped before the check so that a handle SQLite returns along with an error is still closed.
  Conexiune c(brut);
  if (rc != SQLITE_OK) {
    std::string mesaj = brut != nullptr ? sqlite3_errmsg(brut) : sqlite3_errstr(rc);
    // The low byte is the primary code within an extended one; only a CANTOPEN error gets the path
    // appended.
    if ((rc & 0xff) == SQLITE_CANTOPEN) mesaj = fmt::format("{}: {}", mesaj, text_cale);
    return std::unexpected(EroareBaza{Sqlite{rc, std::move(mesaj)}});
  }
  // Extended codes make later errors carry the precise result code.
  sqlite3_extended_result_codes(c.get(), 1);
  // A connection that meets a lock retries for up to 5000 ms before it fails with SQLITE_BUSY.
  if (rc = sqlite3_busy_timeout(c.get(), 5000); rc != SQLITE_OK)
    return std::unexpected(eroare_sqlite(c.get(), rc));
  // The mode the pragma answers is not checked.
  for (const char* sql :
       {"PRAGMA journal_mode = WAL", "PRAGMA synchronous = NORMAL", "PRAGMA foreign_keys = ON"})
    if (auto r = lot(c.get(), sql); !r) return std::unexpected(r.error());
  // IF NOT EXISTS keeps an existing database's tables and data intact on reopening.
  for (const char* sql : kSchema)
    if (auto r = lot(c.get(), sql); !r) return std::unexpected(r.error());
  return c;
}

// The key stays in clear text so it can be looked up; only the value is encrypted.
Rez<void> Db::seteaza_setare(std::string_view cheie, std::string_view valoare) {
  auto blob = seif::cifreaza(cheie_date, octeti(valoare));
  if (!blob) return std::unexpected(EroareBaza{Seif{blob.error()}});
  auto s = cu_parametri(*this,
                        "INSERT INTO setari(cheie, valoare) VALUES(?1, ?2)\n"
                        "         ON CONFLICT(cheie) DO UPDATE SET valoare = excluded.valoare",
                        cheie, std::span<const std::uint8_t>(*blob));
  if (!s) return std::unexpected(s.error());
  return s->ruleaza();
}

Rez<std::optional<std::string>> Db::citeste_setare(std::string_view cheie) {
  auto clar = primul_blob_clar(*this, "SELECT valoare FROM setari WHERE cheie = ?1", cheie);
  if (!clar) return std::unexpected(clar.error());
  // No row for the key gives an empty optional, not an error.
  if (!*clar) return std::optional<std::string>();
  std::string_view octeti_clari(reinterpret_cast<const char*>((*clar)->data()), (*clar)->size());
  return std::optional<std::string>(text::utf8_cu_inlocuire(octeti_clari));
}

// Touches no connection, only the key, so sincronizeaza can seal many documents on parallel
// threads. Id, type, state and time are kept in clear columns for lookup and ordering; the whole
// serialised document is encrypted.
Rez<DocumentSigilat> Db::sigileaza(const Document& document) const {
  std::string text;
  try {
    text = document.serialize();
  } catch (const std::exception& e) {
    // A serialisation exception becomes a JsonNevalid error.
    return std::unexpected(EroareBaza{JsonNevalid{e.what()}});
  }
  auto blob = seif::cifreaza(cheie_date, octeti(text));
  if (!blob) return std::unexpected(EroareBaza{Seif{blob.error()}});
  return DocumentSigilat{document.id, document.tip, document.stare, document.actualizat,
                         std::move(*blob)};
}

// Updating the existing row, rather than deleting and re-inserting it, leaves its rows in
// `fisiere` in place.
Rez<void> Db::scrie_document(const DocumentSigilat& document) {
  auto s = cu_parametri(
      *this,
      "INSERT INTO documente(id, tip, stare, actualizat, date) VALUES(?1, ?2, ?3, ?4, ?5)\n"
      "         ON CONFLICT(id) DO UPDATE SET tip = excluded.tip, stare = excluded.stare,\n"
      "                                       actualizat = excluded.actualizat, date = "
      "excluded.date",
      std::string_view(document.id), std::string_view(document.tip),
      std::string_view(document.stare), document.actualizat,
      std::span<const std::uint8_t>(document.date));
  if (!s) return std::unexpected(s.error());
  return s->ruleaza();
}

Rez<void> Db::salveaza_document(const Document& document) {
  auto sigilat = sigileaza(document);
  if (!sigilat) return std::unexpected(sigilat.error());
  return scrie_document(*sigilat);
}

namespace {
// Rows a task of the list opens: enough that a task outweighs its own cost.
constexpr std::size_t kRanduriPeSarcina = 256;

Rez<Document> din_clar(const Octeti& clar) {
  auto d = Document::deserialize(
      std::string_view(reinterpret_cast<const char*>(clar.data()), clar.size()));
  if (!d) return std::unexpected(EroareBaza{JsonNevalid{d.error()}});
  return std::move(*d);
}

Rez<Document> din_blob(const CheieDate& cheie, const Octeti& blob) {
  auto clar = seif::descifreaza(cheie, blob);
  if (!clar) return std::unexpected(EroareBaza{Seif{clar.error()}});
  return din_clar(*clar);
}
}  // namespace

// Newest first, optionally only documents in one state. The SQL text varies, so a private
// statement is used instead of a kept one.
Rez<std::vector<Document>> Db::lista_documente(const std::optional<std::string>& stare) {
  std::string sql = "SELECT date FROM documente";
  if (stare) sql += " WHERE stare = ?1";
  sql += " ORDER BY actualizat DESC";
  auto s = Instructiune::pregateste(conexiune.get(), sql);
  if (!s) return std::unexpected(s.error());
  if (stare)
    if (auto r = s->leaga(1, std::string_view(*stare)); !r) return std::unexpected(r.error());
  // All rows first, then decryption: a bad row fails the list as a whole.
  std::vector<Octeti> bloburi;
  while (true) {
    auto rand = s->pas();
    if (!rand) return std::unexpected(rand.error());
    if (!*rand) break;
    auto b = s->blob(0);
    if (!b) return std::unexpected(b.error());
    bloburi.push_back(std::move(*b));
  }
  // Each row is opened on its own, so a long list opens on all cores; the
  // error is still that of the first bad row.
  std::vector<Rez<Document>> citite(bloburi.size());
  // Each result goes to its row's index, so list order is kept whatever order the tasks finish in.
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, bloburi.size(), kRanduriPeSarcina),
                    [&](const tbb::blocked_range<std::size_t>& r) {
                      for (std::size_t i = r.begin(); i != r.end(); ++i)
                        citite[i] = din_blob(cheie_date, bloburi[i]);
                    });
  std::vector<Document> documente;
  documente.reserve(citite.size());
  for (auto& d : citite) {
    if (!d) return std::unexpected(std::move(d.error()));
    documente.push_back(std::move(*d));
  }
  return documente;
}

// An unknown id gives an empty optional.
Rez<std::optional<Document>> Db::document(std::string_view id) {
  auto clar = primul_blob_clar(*this, "SELECT date FROM documente WHERE id = ?1", id);
  if (!clar) return std::unexpected(clar.error());
  if (!*clar) return std::optional<Document>();
  auto d = din_clar(**clar);
  if (!d) return std::unexpected(d.error());
  return std::optional<Document>(std::move(*d));
}

// Read, change and write happen in one transaction. An unknown id succeeds without writing
// anything, and the call must not run inside another open transaction.
Rez<void> Db::seteaza_starea(std::string_view id, std::string_view stare,
                             const std::optional<std::string>& mesaj_eroare) {
  return in_tranzactie([&]() -> Rez<void> {
    auto d = document(id);
    if (!d) return std::unexpected(d.error());
    if (!*d) return {};
    (*d)->stare = stare;
    (*d)->mesaj_eroare = mesaj_eroare;
    (*d)->actualizat = acum();
    return salveaza_document(**d);
  });
}

namespace {

struct InchideBlob {
  void operator()(sqlite3_blob* b) const { sqlite3_blob_close(b); }
};
using Blob = std::unique_ptr<sqlite3_blob, InchideBlob>;

// Flag 0 opens the BLOB read-only; the row is the rowid from rand_fisier.
Rez<Blob> deschide_blob_citire(sqlite3* c, std::int64_t rand) {
  sqlite3_blob* b = nullptr;
  int rc = sqlite3_blob_open(c, "main", "fisiere", "continut", rand, 0, &b);
  Blob blob(b);
  if (rc != SQLITE_OK) return std::unexpected(eroare_sqlite(c, rc));
  return blob;
}

// The file's row and its content's type and size, without reading the content.
struct RandFisier {
  std::int64_t rand = 0;
  std::string tip;
  std::int64_t marime = 0;
};

// SQLite computes the value's type and length itself, so the content is never copied out.
Rez<std::optional<RandFisier>> rand_fisier(sqlite3* c, std::string_view document_id,
                                           std::string_view fel) {
  auto s = cu_parametri(c,
                        "SELECT rowid, typeof(continut), length(continut) FROM fisiere "
                        "WHERE document_id = ?1 AND fel = ?2",
                        document_id, fel);
  if (!s) return std::unexpected(s.error());
  auto r = s->pas();
  if (!r) return std::unexpected(r.error());
  if (!*r) return std::optional<RandFisier>();
  return std::optional<RandFisier>(RandFisier{s->intreg(0), s->text(1), s->intreg(2)});
}

}  // namespace

// `continut` is encrypted in place for the write and decrypted back before returning, so the
// caller's buffer is briefly ciphertext.
Rez<void> Db::salveaza_fisier(std::string_view document_id, std::string_view fel,
                              Octeti& continut) {
  // The file is encrypted where it lies and bound as it is, so SQLite's
  // record of the row is the one other copy. (A zero blob written in pieces
  // would be built whole twice, zeros and record: `continut` is not the
  // row's last column.)
  if (auto c = seif::cifreaza_pe_loc(cheie_date, continut); !c)
    return std::unexpected(EroareBaza{Seif{c.error()}});
  // The commit would copy the whole file once more into the database and
  // sync the disk twice (the log passes the auto-checkpoint's size): this
  // connection leaves the log to the next one's checkpoint. Consistency
  // stays the log's. One statement: a failure leaves the row as it was.
  auto stocheaza = [&]() -> Rez<void> {
    if (auto r = executa_lot("PRAGMA wal_autocheckpoint = 0"); !r) return r;
    // Also stops this connection from checkpointing when it closes.
    sqlite3_db_config(conexiune.get(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    auto s = cu_parametri(
        conexiune.get(),
        "INSERT INTO fisiere(document_id, fel, continut, adaugat) VALUES(?1, ?2, ?3, ?4)\n"
        "         ON CONFLICT(document_id, fel) DO UPDATE SET continut = "
        "excluded.continut, adaugat = excluded.adaugat",
        document_id, fel, BlobPeLoc{continut}, acum());
    if (!s) return std::unexpected(s.error());
    return s->ruleaza();
  };
  Rez<void> r;
  try {
    // On an exception the bytes are decrypted back before the exception is rethrown.
    r = stocheaza();
  } catch (...) {
    (void)seif::descifreaza_pe_loc(cheie_date, continut);
    throw;
  }
  // The caller's bytes come back as they were, stored or not.
  if (auto inapoi = seif::descifreaza_pe_loc(cheie_date, continut); !inapoi)
    return std::unexpected(EroareBaza{Seif{inapoi.error()}});
  return r;
}

namespace {
// typeof()'s name as the column reader names a type ("text" → "Text").
std::string tip_afisat(std::string tip) {
  if (!tip.empty()) tip[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(tip[0])));
  return tip;
}
}  // namespace

// Returns false when there is no row. Otherwise it returns true after passing every decrypted
// piece to `primeste`, together with the expected plaintext total.
Rez<bool> Db::citeste_fisier(
    std::string_view document_id, std::string_view fel,
    const std::function<void(std::span<const std::uint8_t>, std::size_t)>& primeste) {
  // A savepoint keeps one snapshot from the row's size to its last piece.
  if (auto r = executa_lot("SAVEPOINT citeste_fisier"); !r) return std::unexpected(r.error());
  struct Elibereaza {
    Db& db;
    // The savepoint is released on every return path, including early errors; a failing RELEASE is
    // ignored.
    ~Elibereaza() { (void)db.executa_lot("RELEASE citeste_fisier"); }
  } elibereaza{*this};
  auto rand = rand_fisier(conexiune.get(), document_id, fel);
  if (!rand) return std::unexpected(rand.error());
  if (!*rand) return false;
  // sqlite3_blob_open needs a BLOB or text value, and only a BLOB is accepted here; the message
  // has the same shape as vedere_blob's.
  if ((*rand)->tip != "blob")
    return std::unexpected(eroare_legare(fmt::format(
        "Invalid column type {} at index: 0, name: continut", tip_afisat((*rand)->tip))));
  auto blob = deschide_blob_citire(conexiune.get(), (*rand)->rand);
  if (!blob) return std::unexpected(blob.error());
  const auto marime = static_cast<std::size_t>((*rand)->marime);
  // marime_blob(0) is the stored size of an empty plaintext, so the plaintext is the stored size
  // minus it. With that overhead at N, a stored size of N+1000 gives 1000. A shorter value gives
  // 0.
  const std::size_t clar = marime > seif::marime_blob(0) ? marime - seif::marime_blob(0) : 0;
  std::optional<EroareBaza> eroare;
  auto citit = seif::descifreaza_in_bucati(
      cheie_date, marime,
      [&](std::size_t deplasare, std::span<std::uint8_t> iesire) {
        // sqlite3_blob_read takes int sizes and offsets, so larger files cannot be read this way.
        int rc = sqlite3_blob_read(blob->get(), iesire.data(), static_cast<int>(iesire.size()),
                                   static_cast<int>(deplasare));
        // The SQLite error is kept so that it is reported in place of the decryption failure it
        // causes.
        if (rc != SQLITE_OK) eroare = eroare_sqlite(conexiune.get(), rc);
        return rc == SQLITE_OK;
      },
      [&](std::span<const std::uint8_t> bucata) { primeste(bucata, clar); });
  if (eroare) return std::unexpected(*eroare);
  if (!citit) return std::unexpected(EroareBaza{Seif{citit.error()}});
  return true;
}

Rez<std::optional<Octeti>> Db::fisier(std::string_view document_id, std::string_view fel) {
  Octeti clar;
  auto gasit = citeste_fisier(document_id, fel, [&](auto bucata, std::size_t marime) {
    // The first piece reserves the whole expected size, so the buffer grows only once.
    if (clar.empty()) clar.reserve(marime);
    clar.insert(clar.end(), bucata.begin(), bucata.end());
  });
  if (!gasit || !*gasit) {
    // Plaintext gathered before a failure is wiped before it is dropped.
    secret::sterge(std::span(clar));
    if (!gasit) return std::unexpected(gasit.error());
    return std::optional<Octeti>();
  }
  return std::optional<Octeti>(std::move(clar));
}

// Checks only whether the row exists: nothing is read or decrypted.
Rez<bool> Db::are_fisier(std::string_view document_id, std::string_view fel) {
  auto rand = rand_fisier(conexiune.get(), document_id, fel);
  if (!rand) return std::unexpected(rand.error());
  return rand->has_value();
}

// Failures are ignored, and `detalii` is left NULL.
void Db::jurnal(std::string_view ce) {
  auto s = cu_parametri(*this, "INSERT INTO jurnal(la, ce) VALUES(?1, ?2)", acum(), ce);
  if (s) (void)s->ruleaza();
}

Rez<void> Db::sterge_setare(std::string_view cheie) {
  return executa("DELETE FROM setari WHERE cheie = ?1", cheie);
}

Rez<void> Db::sterge_fisierele(std::string_view document_id) {
  return executa("DELETE FROM fisiere WHERE document_id = ?1", document_id);
}

Rez<void> Db::sterge_datele_contului() {
  // All four tables are emptied in one transaction: all of them or none.
  return in_tranzactie([&] {
    return executa_lot(
        "DELETE FROM fisiere; DELETE FROM documente; DELETE FROM setari; DELETE FROM jurnal;");
  });
}

// IMMEDIATE takes the write lock at the start, so waiting for other writers happens here and not
// partway through the work.
Rez<void> Db::incepe_tranzactia() { return executa_lot("BEGIN IMMEDIATE"); }
Rez<void> Db::incheie_tranzactia() { return executa_lot("COMMIT"); }

// Must not be nested inside another open transaction, since SQLite refuses a second BEGIN. A
// failure in the work or in the commit rolls back, and a failing rollback is ignored.
Rez<void> Db::in_tranzactie(const std::function<Rez<void>()>& lucru) {
  if (auto r = incepe_tranzactia(); !r) return r;
  auto r = lucru();
  if (r) r = incheie_tranzactia();
  if (!r) (void)executa_lot("ROLLBACK");
  return r;
}

Rez<void> Db::executa_lot(std::string_view sql) {
  // Copied into a string for the terminating NUL that sqlite3_exec needs.
  return lot(conexiune.get(), std::string(sql).c_str());
}

// One text parameter bound to ?1, on a private statement.
Rez<void> Db::executa(std::string_view sql, std::string_view parametru) {
  auto s = cu_parametri(conexiune.get(), sql, parametru);
  if (!s) return std::unexpected(s.error());
  return s->ruleaza();
}

}  // namespace ziri::db
