/*
 * Scans raw PDF bytes without parsing them. It finds the section named by the last startxref, the
 * offset of the %PDF- header, and where a trailer ends. It can also search the whole file for
 * cross-reference tables and streams, for use when the file's own offsets cannot be trusted.
 */
#include <algorithm>
#include <charconv>
#include <cstring>

#include "pdf_semnatura/intern.h"

namespace ziri::pdf_semnatura {

// The six bytes PDF treats as whitespace: NUL, tab, LF, FF, CR and space.
bool spatiu_pdf(std::uint8_t c) {
  return c == 0 || c == 9 || c == 10 || c == 12 || c == 13 || c == 32;
}

// Skips whitespace, then reads an unsigned decimal and moves `i` past its digits; no digits or an
// overflow gives nullopt.
std::optional<std::size_t> citeste_numar(std::span<const std::uint8_t> pdf, std::size_t& i) {
  while (i < pdf.size() && spatiu_pdf(pdf[i])) ++i;
  std::size_t n = 0;
  auto inceput = reinterpret_cast<const char*>(pdf.data()) + i;
  auto [p, ec] =
      std::from_chars(inceput, reinterpret_cast<const char*>(pdf.data()) + pdf.size(), n);
  if (ec != std::errc{} || p == inceput) return std::nullopt;
  i += static_cast<std::size_t>(p - inceput);
  return n;
}

// Bounds are checked first, so a word cut off by the end of the buffer never matches.
bool urmeaza(std::span<const std::uint8_t> pdf, std::size_t i, std::string_view cuvant) {
  return i + cuvant.size() <= pdf.size() &&
         std::memcmp(pdf.data() + i, cuvant.data(), cuvant.size()) == 0;
}

std::optional<SectiuneXref> ultima_sectiune(std::span<const std::uint8_t> pdf) {
  constexpr std::string_view kCheie = "startxref";
  // Searched backwards: it stands near the end, and the last one counts.
  auto gasit = std::search(pdf.rbegin(), pdf.rend(), kCheie.rbegin(), kCheie.rend());
  if (gasit == pdf.rend()) return std::nullopt;
  // This is the index just past the keyword: for "startxref" at offset 0 it is 9.
  std::size_t i = static_cast<std::size_t>(pdf.rend() - gasit);
  auto pozitie = citeste_numar(pdf, i);
  // An offset at or beyond the end cannot point at a section.
  if (!pozitie || *pozitie >= pdf.size()) return std::nullopt;
  std::size_t j = *pozitie;
  while (j < pdf.size() && spatiu_pdf(pdf[j])) ++j;
  // A table begins with the keyword "xref"; otherwise the offset must begin "N G obj", a
  // cross-reference stream.
  if (urmeaza(pdf, j, "xref")) return SectiuneXref{*pozitie, FormaXref::Tabel};
  if (!citeste_numar(pdf, j) || !citeste_numar(pdf, j)) return std::nullopt;
  while (j < pdf.size() && spatiu_pdf(pdf[j])) ++j;
  if (!urmeaza(pdf, j, "obj")) return std::nullopt;
  return SectiuneXref{*pozitie, FormaXref::Flux};
}

std::size_t inceput_antet(std::span<const std::uint8_t> pdf) {
  constexpr std::string_view kAntet = "%PDF-";
  auto sfarsit =
      pdf.begin() + static_cast<long>(std::min<std::size_t>(pdf.size(), 1024 + kAntet.size()));
  auto gasit = std::search(pdf.begin(), sfarsit, kAntet.begin(), kAntet.end());
  // With no header found, 0 is returned and nothing is skipped.
  return gasit == sfarsit ? 0 : static_cast<std::size_t>(gasit - pdf.begin());
}

std::size_t sfarsit_trailer(std::span<const std::uint8_t> pdf, std::size_t sectiune) {
  std::string_view text(reinterpret_cast<const char*>(pdf.data()), pdf.size());
  // A table's trailer, or the stream's dictionary, ends before these.
  return std::min(text.find("startxref", sectiune), text.find("stream", sectiune));
}

std::vector<std::size_t> sectiuni_cautate(std::span<const std::uint8_t> pdf) {
  std::vector<std::size_t> gasite;
  std::string_view text(reinterpret_cast<const char*>(pdf.data()), pdf.size());
  // A table keyword must start a line and be followed by whitespace, which also rules out the
  // "xref" inside "startxref".
  for (std::size_t p = text.find("xref"); p != std::string_view::npos; p = text.find("xref", p + 1))
    if (p > 0 && (text[p - 1] == '\n' || text[p - 1] == '\r') && p + 4 < text.size() &&
        spatiu_pdf(pdf[p + 4]))
      gasite.push_back(p);
  for (std::size_t p = text.find("/XRef"); p != std::string_view::npos;
       p = text.find("/XRef", p + 1)) {
    std::size_t obj = text.rfind(" obj", p);
    // Only a " obj" at most 512 bytes before /XRef is taken as the object holding that key.
    if (obj == std::string_view::npos || p - obj > 512) continue;
    // Back over "N G" to the object's start, then read it forwards.
    std::size_t i = obj;
    // Steps back over the generation and then the object number.
    for (int numere = 0; numere < 2; ++numere) {
      while (i > 0 && spatiu_pdf(pdf[i - 1])) --i;
      while (i > 0 && pdf[i - 1] >= '0' && pdf[i - 1] <= '9') --i;
    }
    std::size_t j = i;
    // Read forwards to confirm "N G obj"; exactly one byte is allowed between the generation and
    // "obj".
    if (citeste_numar(pdf, j) && citeste_numar(pdf, j) && urmeaza(pdf, j + 1, "obj"))
      gasite.push_back(i);
  }
  // Ascending offsets, each only once.
  std::sort(gasite.begin(), gasite.end());
  gasite.erase(std::unique(gasite.begin(), gasite.end()), gasite.end());
  return gasite;
}

}  // namespace ziri::pdf_semnatura
