#pragma once
// The journal lines of the store, oldest first: the journal is written and
// never read by the program itself, so only tests need this.

#include <sqlite3.h>

#include <string>
#include <vector>

#include "db/db.h"

namespace ziri::comenzi::teste {

inline std::vector<std::string> linii_jurnal(db::Db& baza) {
  std::vector<std::string> linii;
  sqlite3_stmt* s = nullptr;
  sqlite3_prepare_v2(baza.conexiune.get(), "SELECT ce FROM jurnal ORDER BY id", -1, &s, nullptr);
  while (sqlite3_step(s) == SQLITE_ROW)
    linii.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)));
  sqlite3_finalize(s);
  return linii;
}

}  // namespace ziri::comenzi::teste
