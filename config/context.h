#pragma once
// The application context: who the program is, its one window, the page's
// embedded files with their content security policy, and the platform
// commands the window may call. Every value is a constant fixed at build
// time; genereaza_context only puts them together.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ziri::context {

// ---------------------------------------------------------------------------
// Embedded page files

enum class FelHash { script, stil };

// A hash source of the policy, written as the policy wants it:
// 'sha256-<44 Base64 characters>'.
struct HashCsp {
  FelHash fel;
  std::string_view sursa;
};

struct FisierIncorporat {
  std::string_view cheie;  // "/index.html", "/assets/…"
  std::span<const std::uint8_t> brotli;
};

struct HashuriPagina {
  std::string_view cheie;
  std::span<const HashCsp> hashuri;
};

// The three files of the page, Brotli-compressed, with the hashes the policy
// names. Generated at build time from the front end's build folder.
struct TabelaActive {
  std::span<const FisierIncorporat> fisiere;
  std::span<const HashCsp> pentru_orice_pagina;
  std::span<const HashuriPagina> pe_pagina;

  // The file's bytes, decompressed anew at every call (no copy is kept).
  // Nothing when no file has this key or its stored bytes do not decompress.
  std::optional<std::string> get(std::string_view cheie) const;
  // The page's own inline hashes; empty for a key the map does not hold.
  std::span<const HashCsp> hashuri_pagina(std::string_view cheie) const;
};

// The table of the real page; lives in the target ziri_config_pagina.
const TabelaActive& tabela_active_incorporata();

// One response of the page's scheme.
struct RaspunsActiv {
  std::string cheie;      // the key that was served
  std::string tip_media;  // "text/html", "text/javascript", "text/css", ...
  std::string corp;
  std::optional<std::string> csp;  // only for keys ending in ".html"
};

// Serves a request path (as it stands in the URL, still percent-encoded):
// decode, drop one trailing "/", try the key, key + ".html",
// key + "/index.html", then "/index.html". Nothing when none of them has
// bytes that decompress.
std::optional<RaspunsActiv> serveste(const TabelaActive& tabela, std::string_view csp_configurat,
                                     std::string_view cale);

// The policy sent with an HTML page: the configured directives, with the
// script hashes added to script-src (created when missing, 'self' first)
// and the style hashes to style-src. Without hashes of a kind, its
// directive stays as configured.
std::string construieste_csp(std::string_view configurat, std::span<const HashCsp> hashuri);

// ---------------------------------------------------------------------------
// Window permissions

// Platform commands ("plugin:<source>|<command>") granted to the window
// "main" when called from one of the program's own pages. The program's own
// commands never pass through this check.
struct Permisiuni {
  std::span<const std::string_view> comenzi;  // sorted
  std::string_view fereastra;                 // the one window pattern
};

// Lets a platform command through, or refuses it with
// "Command {} not allowed by ACL".
std::expected<void, std::string> verifica_acl(const Permisiuni& permisiuni,
                                              std::string_view comanda, std::string_view fereastra,
                                              bool pagina_proprie);

// ---------------------------------------------------------------------------
// Identity and window

struct Versiune {
  unsigned majora = 0, minora = 0, corectie = 0;
};

struct Identitate {
  std::string_view nume_produs;
  std::string_view versiune;
  Versiune versiune_numerica;
  std::string_view nume_pachet;
  std::string_view autori;
  std::string_view descriere;
  std::string_view identificator;  // reverse-domain; names the data folder
};

struct Fereastra {
  std::string_view eticheta;
  std::string_view pagina;
  std::string_view titlu;
  int latime = 0, inaltime = 0;
  int latime_minima = 0, inaltime_minima = 0;
  bool creata_la_pornire = true;
};

// Raw RGBA, one byte per channel, rows top to bottom, no padding.
struct Icoana {
  int latime = 0, inaltime = 0;
  std::span<const std::uint8_t> rgba;
};

struct Context {
  Identitate identitate;
  std::vector<Fereastra> ferestre;
  std::string_view csp;
  TabelaActive active;
  Icoana icoana;
  Permisiuni permisiuni;
};

// Builds the context around the given table (kept unchanged). Reads
// nothing else; has no error result.
Context genereaza_context(const TabelaActive& active);

}  // namespace ziri::context
