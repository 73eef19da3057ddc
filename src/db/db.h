#pragma once
// The local store: one SQLite file in the data folder, payload columns
// encrypted with the data key. A Db is one connection plus its own copy of
// the key, opened for one step of one command and dropped after it.
//
// A statement is its own autocommit transaction unless the caller batches
// writes (incepe_tranzactia); writes are upserts that update rows in place
// (never INSERT OR REPLACE, which would cascade-delete a document's cached
// files).

#include <sqlite3.h>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "proprietar/proprietar.h"
#include "seif/seif.h"

namespace ziri::db {

inline constexpr const char* kNumeBaza = "zulvo-ziri.db";

// The store's error; text() is the exact display text.
struct Sqlite {
  int cod = 0;  // SQLite's extended result code, 0 for a failure of the binding layer
  std::string mesaj;
};
struct Seif {
  seif::EroareSeif eroare;
};
struct JsonNevalid {
  std::string mesaj;  // the JSON reader's message with its line and column
};
struct EroareBaza {
  std::variant<Sqlite, Seif, JsonNevalid> fel;
  std::string text() const;
};

template <class T>
using Rez = std::expected<T, EroareBaza>;

// The local document record. serialize() writes the compact form with all
// 14 keys in field order; deserialize() is strict: duplicate keys, missing
// required fields and wrong value types are errors, unknown keys are skipped,
// and the 14-element array form is accepted too.
struct Document {
  std::string id;
  std::string tip;
  std::string tip_eticheta;
  std::string titlu;
  std::string copil;
  std::string scoala;
  std::optional<std::string> numar;
  std::optional<std::string> data;
  std::string fisier;
  std::string mime;
  std::int64_t marime = 0;
  std::string stare;
  std::optional<std::string> mesaj_eroare;
  std::int64_t actualizat = 0;

  nlohmann::ordered_json json() const;
  // The compact text of json(), the same bytes, written without the tree.
  std::string serialize() const;
  void scrie_json(std::string& iesire) const;
  // Error: the reader's message, e.g. "missing field `titlu` at line 1 column 180".
  static std::expected<Document, std::string> deserialize(std::string_view text);

  bool operator==(const Document&) const = default;
};

// A document's row as it is stored: the indexed fields, and the whole
// record's text encrypted.
struct DocumentSigilat {
  std::string id;
  std::string tip;
  std::string stare;
  std::int64_t actualizat = 0;
  Octeti date;
};

using Conexiune = Proprietar<sqlite3, sqlite3_close_v2>;

struct InstructiuniPastrate;
struct EliberareInstructiuni {
  void operator()(InstructiuniPastrate* p) const;
};

struct Db {
  Conexiune conexiune;
  CheieDate cheie_date;
  // The operations' statements, prepared at their first use and kept for the
  // connection's life (a sync runs two per listed document); dropped first.
  std::unique_ptr<InstructiuniPastrate, EliberareInstructiuni> pastrate = nullptr;

  // Opens (creating folder and file as needed) with WAL, foreign keys and a
  // 5 s busy timeout, then runs the schema batch. Always the Sqlite variant.
  // synchronous=NORMAL: with WAL a crash keeps every commit, a power cut may
  // lose the last ones, and a commit does not wait for the disk.
  static Rez<Conexiune> deschide(const std::filesystem::path& cale);

  Rez<void> seteaza_setare(std::string_view cheie, std::string_view valoare);
  // None when the key was never written; invalid UTF-8 becomes U+FFFD.
  Rez<std::optional<std::string>> citeste_setare(std::string_view cheie);

  Rez<void> salveaza_document(const Document& document);
  // salveaza_document in two steps: the row made ready (the text sealed
  // under the data key), which touches no connection and so may run on
  // other threads at once, then written.
  Rez<DocumentSigilat> sigileaza(const Document& document) const;
  Rez<void> scrie_document(const DocumentSigilat& document);
  // Newest `actualizat` first; one row that fails to decrypt or parse fails
  // the whole list.
  Rez<std::vector<Document>> lista_documente(const std::optional<std::string>& stare);
  Rez<std::optional<Document>> document(std::string_view id);
  // Sets state, message and `actualizat` = now; an unknown id writes nothing.
  // Read and write are one transaction, so two tasks never lose an update.
  Rez<void> seteaza_starea(std::string_view id, std::string_view stare,
                           const std::optional<std::string>& mesaj_eroare);

  // Fails with "FOREIGN KEY constraint failed" for an id not in documente.
  // The file is encrypted in its own buffer, so it is never held twice, and
  // given back as it was; a failure leaves the row as it was.
  Rez<void> salveaza_fisier(std::string_view document_id, std::string_view fel, Octeti& continut);
  Rez<std::optional<Octeti>> fisier(std::string_view document_id, std::string_view fel);
  // Whether the file is stored, without reading it.
  Rez<bool> are_fisier(std::string_view document_id, std::string_view fel);
  // The file decrypted in pieces of seif::kBucataClara bytes, each handed to
  // `primeste` with the whole file's size; false when there is no such file.
  // The pieces are authenticated only at the end: on an error, drop them.
  Rez<bool> citeste_fisier(
      std::string_view document_id, std::string_view fel,
      const std::function<void(std::span<const std::uint8_t>, std::size_t)>& primeste);

  Rez<void> sterge_setare(std::string_view cheie);
  Rez<void> sterge_fisierele(std::string_view document_id);
  // Files, documents, settings and journal, all in one transaction.
  Rez<void> sterge_datele_contului();

  // A batch of writes made one commit. BEGIN IMMEDIATE: the write lock is
  // taken (or waited for) at once, so no write of the batch meets a busy store.
  Rez<void> incepe_tranzactia();
  Rez<void> incheie_tranzactia();

  // Runs `lucru` inside BEGIN IMMEDIATE … COMMIT; its error, or a failed
  // commit, rolls everything back. Not nestable.
  Rez<void> in_tranzactie(const std::function<Rez<void>()>& lucru);

  // Never fails visibly: a line that cannot be written is lost.
  void jurnal(std::string_view ce);

  // Direct statements: a batch without parameters, and one statement with a
  // single text parameter ?1. The store's own deletes and transactions run
  // through them; tests use them to set up damaged or unusual rows.
  Rez<void> executa_lot(std::string_view sql);
  Rez<void> executa(std::string_view sql, std::string_view parametru);
};

// Unix time now, whole seconds, UTC.
std::int64_t acum();

}  // namespace ziri::db
