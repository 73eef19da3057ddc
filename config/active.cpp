// Serving the page's embedded files.
#include <brotli/decode.h>

#include <algorithm>
#include <array>
#include <memory>
#include <vector>

#include "config/context.h"

namespace ziri::context {
namespace {

// Decodes one whole Brotli stream into a string. It returns nothing when the decoder cannot be
// created, the stream is invalid or ends early, or bytes follow its end.
std::optional<std::string> decomprima(std::span<const std::uint8_t> intrare) {
  std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> stare(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), &BrotliDecoderDestroyInstance);
  if (!stare) return std::nullopt;
  // Decoded straight into the result, which grows as needed: text files
  // compress about four to one.
  std::string iesire(std::max<std::size_t>(intrare.size() * 4, 4096), '\0');
  std::size_t scris = 0;
  std::size_t ramas_in = intrare.size();
  const std::uint8_t* urmator_in = intrare.data();
  for (;;) {
    // Each pass hands the decoder only the unused tail of the buffer, so output resumes right
    // after the bytes already decoded.
    std::size_t ramas_out = iesire.size() - scris;
    auto* urmator_out = reinterpret_cast<std::uint8_t*>(iesire.data() + scris);
    auto rezultat = BrotliDecoderDecompressStream(stare.get(), &ramas_in, &urmator_in, &ramas_out,
                                                  &urmator_out, nullptr);
    // The written count is recomputed from what the decoder left free. For example, with a
    // 4096-byte buffer and 96 bytes left free, 4000 have been written.
    scris = iesire.size() - ramas_out;
    if (rezultat == BROTLI_DECODER_RESULT_SUCCESS) {
      // Bytes after the end of the stream mean the entry is damaged.
      if (ramas_in != 0) return std::nullopt;
      iesire.resize(scris);
      return iesire;
    }
    if (rezultat == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
      // `resize` keeps the decoded bytes, and the next pass points past them. A 1000-byte input
      // starts at 4096 bytes, then grows to 8192, 16384, and so on, until the stream fits.
      iesire.resize(iesire.size() * 2);
      continue;
    }
    return std::nullopt;  // an error, or the stream ends too early
  }
}

// Returns -1 for any character that is not a hex digit, which tells the caller there is no escape.
int valoare_hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "%xx" becomes its byte; a "%" that does not start an escape stays as it is.
std::string decodeaza_procent(std::string_view text) {
  std::string iesire;
  iesire.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Both digits must exist inside the text. "a%41" becomes "aA", while "%4" at the end and "%zz"
    // are copied unchanged.
    if (text[i] == '%' && i + 2 < text.size()) {
      int sus = valoare_hex(text[i + 1]), jos = valoare_hex(text[i + 2]);
      if (sus >= 0 && jos >= 0) {
        iesire.push_back(static_cast<char>(sus * 16 + jos));
        i += 2;
        continue;
      }
    }
    iesire.push_back(text[i]);
  }
  return iesire;
}

// The first suffix in table order that matches decides the type; anything unlisted is served as a
// byte stream.
std::string tip_media(std::string_view cheie) {
  struct Tip {
    std::string_view extensie, tip;
  };
  static constexpr Tip tipuri[] = {
      {".html", "text/html"},        {".js", "text/javascript"}, {".mjs", "text/javascript"},
      {".css", "text/css"},          {".svg", "image/svg+xml"},  {".png", "image/png"},
      {".json", "application/json"}, {".woff2", "font/woff2"},
  };
  for (const auto& t : tipuri)
    if (cheie.ends_with(t.extensie)) return std::string(t.tip);
  return "application/octet-stream";
}

}  // namespace

// Linear search on the exact key; the first match is decompressed.
std::optional<std::string> TabelaActive::get(std::string_view cheie) const {
  for (const auto& f : fisiere)
    if (f.cheie == cheie) return decomprima(f.brotli);
  return std::nullopt;
}

std::span<const HashCsp> TabelaActive::hashuri_pagina(std::string_view cheie) const {
  for (const auto& p : pe_pagina)
    if (p.cheie == cheie) return p.hashuri;
  return {};
}

std::optional<RaspunsActiv> serveste(const TabelaActive& tabela, std::string_view csp_configurat,
                                     std::string_view cale) {
  // Decoding happens before trimming, so an encoded "%2F" at either end is trimmed too. At most
  // one slash is removed from each end.
  std::string drum = decodeaza_procent(cale);
  if (!drum.empty() && drum.back() == '/') drum.pop_back();
  if (!drum.empty() && drum.front() == '/') drum.erase(0, 1);
  // "/" trims to nothing and so is looked up as "/index.html".
  if (drum.empty()) drum = "index.html";

  const std::string cheie = "/" + drum;
  // "/docs/" tries "/docs", "/docs.html", "/docs/index.html", then "/index.html". Any unknown path
  // therefore gets the index page when that page is stored.
  const std::array<std::string, 4> incercari = {cheie, cheie + ".html", cheie + "/index.html",
                                                "/index.html"};
  for (const auto& c : incercari) {
    auto corp = tabela.get(c);
    // A key whose bytes fail to decompress is skipped exactly like a missing key.
    if (!corp) continue;
    RaspunsActiv raspuns{c, tip_media(c), std::move(*corp), std::nullopt};
    // Hashes shared by every page come first, followed by this page's own hashes.
    if (c.ends_with(".html")) {
      std::vector<HashCsp> hashuri(tabela.pentru_orice_pagina.begin(),
                                   tabela.pentru_orice_pagina.end());
      auto proprii = tabela.hashuri_pagina(c);
      hashuri.insert(hashuri.end(), proprii.begin(), proprii.end());
      raspuns.csp = construieste_csp(csp_configurat, hashuri);
    }
    return raspuns;
  }
  return std::nullopt;
}

}  // namespace ziri::context
