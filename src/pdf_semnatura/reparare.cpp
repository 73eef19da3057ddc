/*
 * Builds a mended copy of a PDF for reading only. It walks the cross-reference chain from its last
 * section through each /Prev. On the way, it rewrites each stream section's /Size that disagrees
 * with its data and each /Prev that lands near a found section. Every rewrite keeps the number's
 * width, so no offset moves. A startxref tail is appended only when the given last section is not
 * one the search found.
 */
#include <fmt/format.h>

#include <algorithm>
#include <qpdf/Buffer.hh>
#include <set>

#include "pdf_semnatura/intern.h"

namespace ziri::pdf_semnatura {

namespace {

// Where the number of a section's /Prev (or other `cheie`) stands, and its value.
struct Legatura {
  // Start and digit count of the number, so that it can be overwritten in place.
  std::size_t pozitie, lungime, valoare;
};

std::optional<Legatura> legatura(std::span<const std::uint8_t> pdf, std::size_t sectiune,
                                 std::string_view cheie = "/Prev") {
  std::string_view text(reinterpret_cast<const char*>(pdf.data()), pdf.size());
  // The first occurrence after the section's start counts, and only up to the end of its trailer.
  // When sfarsit_trailer returns npos, any occurrence passes.
  std::size_t p = text.find(cheie, sectiune);
  if (p == std::string_view::npos || p > sfarsit_trailer(pdf, sectiune)) return std::nullopt;
  std::size_t i = p + cheie.size();
  while (i < pdf.size() && spatiu_pdf(pdf[i])) ++i;
  std::size_t inceput = i;
  auto valoare = citeste_numar(pdf, i);
  if (!valoare) return std::nullopt;
  return Legatura{inceput, i - inceput, *valoare};
}

// The entries a cross-reference stream's data holds, when it has no /Index
// (its /Size then says how many there are).
std::optional<std::size_t> intrari_in_flux(QPDF& pdf, std::span<const std::uint8_t> octeti,
                                           std::size_t s) {
  // A stream section starts with "N G obj", so its number and generation are read there. The
  // bounds keep both within an int.
  std::size_t j = s;
  auto numar = citeste_numar(octeti, j);
  auto generatie = citeste_numar(octeti, j);
  if (!numar || !generatie || *numar > (1u << 30) || *generatie > 65535) return std::nullopt;
  QPDFObjectHandle flux = pdf.getObjectByID(static_cast<int>(*numar), static_cast<int>(*generatie));
  if (!flux.isStream()) return std::nullopt;
  QPDFObjectHandle dict = flux.getDict();
  QPDFObjectHandle w = dict.getKey("/W");
  if (dict.hasKey("/Index") || !w.isArray()) return std::nullopt;
  std::size_t latime = 0;
  for (auto& x : w.getArrayAsVector()) {
    if (!x.isInteger() || x.getIntValue() < 0 || x.getIntValue() > 8) return std::nullopt;
    latime += static_cast<std::size_t>(x.getIntValue());
  }
  if (latime == 0) return std::nullopt;
  // For example, /W [1 3 1] gives 5 bytes per entry, so 500 decoded bytes hold 100 entries.
  // Leftover bytes are dropped.
  return flux.getStreamData(qpdf_dl_generalized)->getSize() / latime;
}

// Writes `valoare` over a number of the copy, in the same width (leading
// zeros) so no offset moves; false when it does not fit.
bool scrie_peste(std::vector<std::uint8_t>& octeti, const Legatura& l, std::size_t valoare) {
  // Zero padding keeps the original width. With a width of 4, 95 becomes "0095", while 12345 is
  // too wide and is refused.
  std::string nou = fmt::format("{:0{}}", valoare, l.lungime);
  if (nou.size() != l.lungime) return false;
  std::copy(nou.begin(), nou.end(), octeti.begin() + static_cast<long>(l.pozitie));
  return true;
}

}  // namespace

std::optional<Vedere> vedere_reparata(std::span<const std::uint8_t> intrare,
                                      const std::optional<SectiuneXref>& anterioara) {
  // A /Prev is redirected only to a found section no more than this many bytes away.
  constexpr std::size_t kAbatere = 64;
  auto sectiuni = sectiuni_cautate(intrare);
  if (sectiuni.empty()) return std::nullopt;
  std::unique_ptr<QPDF> citit;
  // When loading fails, `citit` stays null. Stream /Size values then go unchecked, but /Prev
  // values are still mended.
  try {
    citit = incarca(intrare);
  } catch (const std::exception&) {
  }
  // This relies on `sectiuni` being in file order, which is ascending.
  auto sectiune = [&](std::size_t p) {
    return std::binary_search(sectiuni.begin(), sectiuni.end(), p);
  };
  auto forma = [&](std::size_t p) {
    return urmeaza(intrare, p, "xref") ? FormaXref::Tabel : FormaXref::Flux;
  };
  auto distanta = [](std::size_t a, std::size_t b) { return a > b ? a - b : b - a; };
  Vedere v{std::vector<std::uint8_t>(intrare.begin(), intrare.end()), {}, true};
  // Falls back to the last section found in the bytes when startxref names no found section, or
  // none at all.
  std::size_t ultima =
      anterioara && sectiune(anterioara->pozitie) ? anterioara->pozitie : sectiuni.back();
  bool tail_nou = !anterioara || ultima != anterioara->pozitie;
  bool schimbat = tail_nou;
  v.ultima = {ultima, forma(ultima)};
  std::set<std::size_t> vazute;
  // The walk ends when a section is seen a second time, so a /Prev cycle cannot loop.
  for (std::size_t s = ultima; vazute.insert(s).second;) {
    if (forma(s) == FormaXref::Flux && citit) {
      std::optional<std::size_t> intrari;
      try {
        intrari = intrari_in_flux(*citit, intrare, s);
      } catch (const std::exception&) {
      }
      auto marime = legatura(intrare, s, "/Size");
      if (intrari && marime && *intrari != marime->valoare) {
        if (!scrie_peste(v.octeti, *marime, *intrari)) return std::nullopt;
        v.lant_intreg = false;
        schimbat = true;
      }
    }
    auto l = legatura(intrare, s);
    // No /Prev means the chain's first section has been reached.
    if (!l) break;
    if (sectiune(l->valoare)) {
      s = l->valoare;
      continue;
    }
    // On equal distances, the earlier section wins because the comparison is strict.
    std::size_t tinta = sectiuni.front();
    for (auto p : sectiuni)
      if (distanta(p, l->valoare) < distanta(tinta, l->valoare)) tinta = p;
    if (distanta(tinta, l->valoare) > kAbatere || !scrie_peste(v.octeti, *l, tinta))
      return std::nullopt;
    v.lant_intreg = false;
    schimbat = true;
    s = tinta;
  }
  // Nothing needed mending, so the caller reads the input as it is.
  if (!schimbat) return std::nullopt;
  // Only a new tail leaves `lant_intreg` true, so the update may still link to `ultima`.
  if (tail_nou) {
    std::string coada = fmt::format("\nstartxref\n{}\n%%EOF\n", ultima);
    v.octeti.insert(v.octeti.end(), coada.begin(), coada.end());
  }
  return v;
}

}  // namespace ziri::pdf_semnatura
