#pragma once
// Scanned stacks: reading the piece code on every page of a stack PDF,
// grouping the pages into pieces, and cutting a piece out as a PDF of its own.
// Everything works on bytes in memory; nothing reads or writes a file.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "octeti/octeti.h"
#include "teanc/bucata_de_trimis.h"
#include "teanc/cod_piesa.h"

namespace ziri::teanc {

// The stack library's error; text() is the exact display text.
struct EroareTeanc {
  // "Nu pot citi PDF-ul: {motiv}": not a PDF, damaged beyond repair,
  // protected by a password, or too large for the memory.
  struct PdfNecitit {
    std::string motiv;
  };
  struct NimicDePastrat {};  // "Nicio pagină de păstrat."
  // "Nu pot scrie documentul tăiat: {detaliu}", the PDF library's own text.
  struct ScriereTaiata {
    std::string detaliu;
  };
  struct Serializare {
    std::string detaliu;  // the JSON writer's text, shown as is
  };
  std::variant<PdfNecitit, NimicDePastrat, ScriereTaiata, Serializare> fel;

  std::string text() const;
};

// One record per page of the page tree, in page order, each with the piece
// code read on it, if any. The only error is a stack the PDF library cannot
// load (PdfNecitit). A page that cannot be decoded (damaged image,
// oversized picture, out of memory) only gets no code.
// `lucratori` 0 uses the process-wide pool; n > 0 reads on at most n threads.
std::expected<std::vector<PaginaTeanc>, EroareTeanc> citeste_paginile(
    std::span<const std::uint8_t> octeti_teanc, std::size_t lucratori = 0);

// One document found in a stack.
struct Bucata {
  std::string tip;
  std::string id;
  std::string eticheta;               // label of the type, else the type code
  std::vector<std::uint32_t> pagini;  // stack pages, in the order taken
  std::uint32_t total_asteptat = 0;   // N of the piece's first coded page
  bool complet = false;               // N pages, each coded one where its number says
  bool operator==(const Bucata&) const = default;
};

struct TeancCitit {
  std::uint32_t pagini = 0;    // pages of the stack
  std::vector<Bucata> bucati;  // in order of their first coded page
  std::vector<std::uint32_t> nerepartizate;
  bool operator==(const TeancCitit&) const = default;
};

// Gathers coded pages by tip and id. A page without a code joins the current
// piece only as the page right after the last one whose printed number is
// known, and only while that number is at most the piece's N; otherwise it is
// left unassigned. It is also left unassigned when the next coded page, of
// another document and printed n, is at most n - 1 pages after it: it may be
// that document's page. Never fails.
TeancCitit grupeaza_bucatile(std::span<const PaginaTeanc> pagini);

// Compact JSON, keys in field order; the only error is Serializare.
std::expected<std::string, EroareTeanc> serializeaza_teancul(TeancCitit teanc);

// The pages of `pagini_document` (ascending) that are not in `de_pastrat`.
std::vector<std::uint32_t> pagini_de_sters(std::vector<std::uint32_t> pagini_document,
                                           std::span<const std::uint32_t> de_pastrat);

// A new PDF holding exactly the stack pages named in `de_pastrat` that exist,
// once each, in stack order, and only what those pages use. Errors:
// NimicDePastrat, PdfNecitit, ScriereTaiata.
std::expected<Octeti, EroareTeanc> taie_pdf(std::span<const std::uint8_t> octeti_teanc,
                                            std::span<const std::uint32_t> de_pastrat);

}  // namespace ziri::teanc
