// The context's constants, the embedded page and the window's permissions.
#include "config/context.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/sha.h>

#include <algorithm>
#include <string>

namespace {

using namespace ziri::context;

TEST(Context, IdentitateSiFereastra) {
  auto c = genereaza_context(tabela_active_incorporata());
  EXPECT_EQ(c.identitate.nume_produs, "ZULVO Ziri");
  EXPECT_EQ(c.identitate.versiune, "0.1.1");
  EXPECT_EQ(c.identitate.descriere.size(), 57u);
  EXPECT_EQ(c.identitate.identificator.size(), 13u);
  EXPECT_EQ(std::count(c.identitate.identificator.begin(), c.identitate.identificator.end(), '.'),
            2);
  EXPECT_EQ(c.csp.size(), 152u);
  // The context's own policy has no script-src. It is added per response from the asset table, as
  // served pages show.
  EXPECT_EQ(c.csp.find("script-src"), std::string_view::npos);

  ASSERT_EQ(c.ferestre.size(), 1u);
  const auto& f = c.ferestre[0];
  EXPECT_EQ(f.eticheta, "main");
  EXPECT_EQ(f.pagina, "index.html");
  EXPECT_EQ(f.titlu, "ZULVO Ziri");
  EXPECT_EQ(std::pair(f.latime, f.inaltime), std::pair(1280, 860));
  EXPECT_EQ(std::pair(f.latime_minima, f.inaltime_minima), std::pair(980, 640));

  EXPECT_EQ(std::pair(c.icoana.latime, c.icoana.inaltime), std::pair(32, 32));
  // 4096 is 32 × 32 pixels × 4 RGBA bytes.
  ASSERT_EQ(c.icoana.rgba.size(), 4096u);
  // Transparent corners, an opaque middle.
  EXPECT_EQ(c.icoana.rgba[3], 0);
  // Index 3 is the alpha byte of the first pixel, in the top-left corner. (16 × 32 + 16) × 4 + 3 =
  // 2115 is the alpha byte of the pixel at row 16, column 16.
  EXPECT_EQ(c.icoana.rgba[(16 * 32 + 16) * 4 + 3], 255);
}

// Hashes the bytes with SHA-256 and Base64-encodes the 32-byte digest with EVP_EncodeBlock, which
// gives 44 characters and fits the 64-byte buffer. It wraps the result as a CSP source. 8 + 44 + 1
// gives the 53 characters checked below.
std::string hash_sha256(const std::string& date) {
  unsigned char rezumat[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(date.data()), date.size(), rezumat);
  unsigned char b64[64] = {};
  int n = EVP_EncodeBlock(b64, rezumat, SHA256_DIGEST_LENGTH);
  return "'sha256-" + std::string(reinterpret_cast<char*>(b64), n) + "'";
}

// The embedded table holds exactly three files. The page must reference the script and the
// stylesheet by their keys under /assets/. The single page-wide hash must equal the hash of the
// script's decompressed body.
TEST(PaginaIncorporata, TreiFisiereSiHashulScriptului) {
  const auto& t = tabela_active_incorporata();
  ASSERT_EQ(t.fisiere.size(), 3u);
  std::string script, stil;
  for (const auto& f : t.fisiere) {
    if (f.cheie.ends_with(".js")) script = f.cheie;
    if (f.cheie.ends_with(".css")) stil = f.cheie;
  }
  ASSERT_TRUE(script.starts_with("/assets/")) << script;
  ASSERT_TRUE(stil.starts_with("/assets/")) << stil;
  auto pagina = t.get("/index.html");
  ASSERT_TRUE(pagina);
  EXPECT_NE(pagina->find(script), std::string::npos);
  EXPECT_NE(pagina->find(stil), std::string::npos);

  auto corp = t.get(script);
  ASSERT_TRUE(corp);
  ASSERT_EQ(t.pentru_orice_pagina.size(), 1u);
  EXPECT_EQ(t.pentru_orice_pagina[0].fel, FelHash::script);
  EXPECT_EQ(t.pentru_orice_pagina[0].sursa, hash_sha256(*corp));
  EXPECT_EQ(t.pentru_orice_pagina[0].sursa.size(), 53u);
  // The entry page has no per-page hashes, so the shared script hash is its only one.
  EXPECT_TRUE(t.hashuri_pagina("/index.html").empty());
}

// The granted command list has 96 entries and is sorted. verifica_acl passes a command only when
// the name matches exactly, the window is "main", and the third argument is true. Otherwise it
// returns the fixed "not allowed by ACL" text. "mai", a prefix of "main", is refused, as are a
// changed capital letter and a trailing space.
TEST(Permisiuni, TabelaAcordurilor) {
  auto c = genereaza_context(tabela_active_incorporata());
  const auto& p = c.permisiuni;
  EXPECT_EQ(p.comenzi.size(), 96u);
  EXPECT_TRUE(std::is_sorted(p.comenzi.begin(), p.comenzi.end()));

  struct Caz {
    std::string comanda, fereastra;
    bool proprie, trece;
  };
  const Caz cazuri[] = {
      {"plugin:dialog|open", "main", true, true},
      {"plugin:dialog|save", "main", true, true},
      {"plugin:dialog|message", "main", true, true},
      {"plugin:shell|open", "main", true, true},
      {"plugin:window|title", "main", true, true},
      {"plugin:window|internal_toggle_maximize", "main", true, true},
      {"plugin:path|join", "main", true, true},
      // the window may be read, not changed
      {"plugin:window|close", "main", true, false},
      {"plugin:window|set_size", "main", true, false},
      {"plugin:window|set_min_size", "main", true, false},
      {"plugin:window|create", "main", true, false},
      {"plugin:webview|create_webview_window", "main", true, false},
      {"plugin:webview|create_webview", "main", true, false},
      {"plugin:shell|execute", "main", true, false},
      {"plugin:shell|spawn", "main", true, false},
      {"plugin:shell|kill", "main", true, false},
      {"plugin:app|default_window_icon", "main", true, false},
      {"plugin:fs|read_file", "main", true, false},
      // a granted command from elsewhere
      {"plugin:dialog|open", "alta", true, false},
      {"plugin:dialog|open", "mai", true, false},
      {"plugin:dialog|open", "main", false, false},
      // exact names only
      {"plugin:dialog|Open", "main", true, false},
      {"plugin:dialog|open ", "main", true, false},
  };
  for (const auto& k : cazuri) {
    auto r = verifica_acl(p, k.comanda, k.fereastra, k.proprie);
    EXPECT_EQ(r.has_value(), k.trece) << k.comanda << " " << k.fereastra;
    if (!r) {
      EXPECT_EQ(r.error(), "Command " + k.comanda + " not allowed by ACL");
    }
  }
}

}  // namespace
