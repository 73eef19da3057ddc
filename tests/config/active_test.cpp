// Serving the page's files and the policy sent with them.
#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "config/context.h"

namespace {

using namespace ziri::context;

// Compresses the text with Brotli at quality 9 in text mode, producing entries in the form the
// asset table expects. The buffer is sized to the encoder's maximum plus slack, and n comes back
// as the real length used for the resize. EXPECT_TRUE reports a failed encode without aborting the
// fixture.
std::vector<std::uint8_t> brotli(const std::string& text) {
  std::vector<std::uint8_t> iesire(BrotliEncoderMaxCompressedSize(text.size()) + 64);
  std::size_t n = iesire.size();
  EXPECT_TRUE(BrotliEncoderCompress(9, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT, text.size(),
                                    reinterpret_cast<const std::uint8_t*>(text.data()), &n,
                                    iesire.data()));
  iesire.resize(n);
  return iesire;
}

// The configured policy has no script-src, so any script-src in a served policy must come from the
// table's hashes.
constexpr std::string_view politica =
    "default-src 'self'; img-src 'self' data:; style-src 'self' 'unsafe-inline'";
constexpr std::string_view hash_script = "'sha256-AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA='";

// A small table: the page, a script, a stylesheet, a page of a folder and
// an entry whose bytes are damaged.
struct TabelaDeTest {
  // The damaged entry is a valid Brotli stream cut to half its length. Decompressing it fails, and
  // serving must then behave as if the entry were absent.
  std::vector<std::uint8_t> pagina = brotli("<p>pagina</p>"), script = brotli("console.log(1)"),
                            stil = brotli("p{}"), ajutor = brotli("<p>ajutor</p>"), stricat = [] {
                              auto b = brotli("<p>stricat</p>");
                              b.resize(b.size() / 2);
                              return b;
                            }();
  // Tests below replace an entry's brotli bytes after the table is built and expect the table to
  // serve the replacement.
  std::vector<FisierIncorporat> fisiere{{"/index.html", pagina},
                                        {"/assets/index-x.js", script},
                                        {"/assets/index-x.css", stil},
                                        {"/ajutor/index.html", ajutor},
                                        {"/stricat.html", stricat}};
  std::vector<HashCsp> pentru_orice{{FelHash::script, hash_script}};
  // The entry page has an empty per-page hash list, so only the hash given to every page applies
  // to it.
  std::vector<HashuriPagina> pe_pagina{{"/index.html", {}}};
  TabelaActive tabela{fisiere, pentru_orice, pe_pagina};
};

// Each case maps a requested path to the key served, the decompressed body, the media type, and
// whether a policy is attached. Here only HTML responses carry one. The examples show the rules.
// "/assets/index%2Dx.js" is percent-decoded to the real script. A missing asset such as
// "/assets/lipsa.js" falls back to the page. "/ajutor" resolves to that folder's index.html. "/%",
// an escape that does not decode, also falls back.
TEST(Servire, CaleaAlegeFisierulSiPolitica) {
  TabelaDeTest t;
  struct Caz {
    std::string cale, cheie, corp, tip;
    bool csp;
  };
  const Caz cazuri[] = {
      {"/", "/index.html", "<p>pagina</p>", "text/html", true},
      {"", "/index.html", "<p>pagina</p>", "text/html", true},
      {"/index.html", "/index.html", "<p>pagina</p>", "text/html", true},
      {"/index", "/index.html", "<p>pagina</p>", "text/html", true},
      {"/documente", "/index.html", "<p>pagina</p>", "text/html", true},  // a screen of the page
      {"/documente/", "/index.html", "<p>pagina</p>", "text/html", true},
      {"/assets/index-x.js", "/assets/index-x.js", "console.log(1)", "text/javascript", false},
      {"/assets/index-x.css", "/assets/index-x.css", "p{}", "text/css", false},
      {"/assets/index%2Dx.js", "/assets/index-x.js", "console.log(1)", "text/javascript", false},
      {"/assets/lipsa.js", "/index.html", "<p>pagina</p>", "text/html", true},
      {"/ajutor", "/ajutor/index.html", "<p>ajutor</p>", "text/html", true},
      {"/ajutor/", "/ajutor/index.html", "<p>ajutor</p>", "text/html", true},
      {"/stricat.html", "/index.html", "<p>pagina</p>", "text/html",
       true},  // damaged: next fallback
      {"/stricat", "/index.html", "<p>pagina</p>", "text/html", true},
      {"/%", "/index.html", "<p>pagina</p>", "text/html", true},
  };
  // A response must exist for every path. The path is streamed with each failure so the broken
  // case can be identified.
  for (const auto& c : cazuri) {
    auto r = serveste(t.tabela, politica, c.cale);
    ASSERT_TRUE(r) << c.cale;
    EXPECT_EQ(r->cheie, c.cheie) << c.cale;
    EXPECT_EQ(r->corp, c.corp) << c.cale;
    EXPECT_EQ(r->tip_media, c.tip) << c.cale;
    EXPECT_EQ(r->csp.has_value(), c.csp) << c.cale;
  }
}

// Once the entry page is damaged there is no fallback left. A path that would fall back gets
// nothing, and get of the page itself fails. An intact script is still served.
TEST(Servire, FaraPaginaIntreagaNuGasesteNimic) {
  TabelaDeTest t;
  t.fisiere[0].brotli = t.stricat;  // the entry page itself is damaged
  EXPECT_FALSE(serveste(t.tabela, politica, "/nimic"));
  EXPECT_FALSE(t.tabela.get("/index.html"));
  EXPECT_TRUE(serveste(t.tabela, politica, "/assets/index-x.js"));
}

// A single zero byte after a complete stream makes get fail. Trailing bytes count as damage rather
// than being ignored.
TEST(Servire, OctetiInPlusDupaFluxSuntDeteriorare) {
  TabelaDeTest t;
  auto cu_coada = t.pagina;
  cu_coada.push_back(0);
  t.fisiere[0].brotli = cu_coada;
  EXPECT_FALSE(t.tabela.get("/index.html"));
}

// Splits a policy on ';' into directive name and its sources. Pieces that are empty or only
// whitespace are skipped. For example, "  default-src   'self' ;; img-src data: " gives
// default-src ['self'] and img-src [data:]. A directive seen twice fails the test, because the map
// would otherwise hide the repeat.
std::map<std::string, std::vector<std::string>> directive(const std::string& politica) {
  std::map<std::string, std::vector<std::string>> rezultat;
  std::stringstream in(politica);
  std::string bucata;
  while (std::getline(in, bucata, ';')) {
    std::stringstream cuvinte(bucata);
    std::string nume, sursa;
    if (!(cuvinte >> nume)) continue;
    EXPECT_FALSE(rezultat.contains(nume)) << "directive twice: " << nume;
    auto& surse = rezultat[nume];
    while (cuvinte >> sursa) surse.push_back(sursa);
  }
  return rezultat;
}

// construieste_csp puts script hashes into script-src and style hashes into style-src. It appends
// 'self' after the configured sources only when that directive lacks it, and then the hashes in
// their given order. A directive with no hash of its kind stays as configured, or stays absent.
TEST(Politica, HashurileIntraInDirectivaLor) {
  using Surse = std::vector<std::string>;
  const std::string h1 = "'sha256-unu'", h2 = "'sha256-doi'", s1 = "'sha256-stil'";
  struct Caz {
    std::string configurat;
    std::vector<HashCsp> hashuri;
    std::string directiva;
    Surse asteptat;
  };
  const Caz cazuri[] = {
      // script-src missing: created with 'self' and the hash
      {"default-src 'self'; style-src 'self' 'unsafe-inline'",
       {{FelHash::script, h1}},
       "script-src",
       {"'self'", h1}},
      // present without 'self': 'self' after its own sources, then the hashes
      {"script-src https://a.b",
       {{FelHash::script, h1}, {FelHash::script, h2}},
       "script-src",
       {"https://a.b", "'self'", h1, h2}},
      // present with 'self': not added twice
      {"script-src 'self' blob:", {{FelHash::script, h1}}, "script-src", {"'self'", "blob:", h1}},
      // no style hash: style-src as configured
      {"style-src 'self' 'unsafe-inline'",
       {{FelHash::script, h1}},
       "style-src",
       {"'self'", "'unsafe-inline'"}},
      {"style-src 'unsafe-inline'",
       {{FelHash::stil, s1}},
       "style-src",
       {"'unsafe-inline'", "'self'", s1}},
      // no script hash: no script-src made up
      {"default-src 'self'", {}, "script-src", {}},
      // spacing and empty directives of the configured text do not matter
      {"  default-src   'self' ;; img-src data: ", {}, "img-src", {"data:"}},
  };
  for (const auto& c : cazuri) {
    auto d = directive(construieste_csp(c.configurat, c.hashuri));
    auto it = d.find(c.directiva);
    // A missing directive compares as an empty list, so the case with no script hash expects {}
    // for script-src.
    Surse gasit = it == d.end() ? Surse{} : it->second;
    EXPECT_EQ(gasit, c.asteptat) << c.configurat;
  }
}

// The embedded table and the generated context are checked together. The policy served for "/" has
// exactly six directives. Its script-src is 'self' followed by the table's single page-wide hash,
// which is the only source added to the configured text.
TEST(Politica, PaginaAreCeleCinciDirectivePlusScriptSrc) {
  const auto& tabela = tabela_active_incorporata();
  auto context = genereaza_context(tabela);
  auto r = serveste(tabela, context.csp, "/");
  ASSERT_TRUE(r && r->csp);
  auto d = directive(*r->csp);
  EXPECT_EQ((std::set<std::string>{"default-src", "img-src", "object-src", "frame-src", "style-src",
                                   "script-src"}),
            [&] {
              std::set<std::string> nume;
              for (const auto& [n, _] : d) nume.insert(n);
              return nume;
            }());
  // There is exactly one page-wide hash, so script-src must hold 'self' and that hash and nothing
  // else.
  ASSERT_EQ(tabela.pentru_orice_pagina.size(), 1u);
  EXPECT_EQ(d["script-src"],
            (std::vector<std::string>{"'self'", std::string(tabela.pentru_orice_pagina[0].sursa)}));
  EXPECT_EQ(d["style-src"], (std::vector<std::string>{"'self'", "'unsafe-inline'"}));
  EXPECT_EQ(d["img-src"], (std::vector<std::string>{"'self'", "asset:", "http://asset.localhost",
                                                    "data:", "blob:"}));
  // The viewer's frame: our own document addresses, nothing of another origin.
  EXPECT_EQ(d["frame-src"], (std::vector<std::string>{"'self'", "blob:"}));
}

}  // namespace
