#pragma once
// The piece code printed on scanned pages, "ZV1-{tip}-{id}-{n}-{N}", and the
// table of document types. Pure functions, safe to call from any thread.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ziri::teanc {

// A valid piece code read from a page. `tip` and `id` are upper case; `id` is
// 24 hexadecimal digits; 1 <= pagina <= total <= 999.
struct CodPagina {
  std::string tip;
  std::string id;
  std::uint32_t pagina = 0;
  std::uint32_t total = 0;
  bool operator==(const CodPagina&) const = default;
};

// One page of a stack after reading: its code, if one was read, and its
// 1-based number in the page-tree order of the stack.
struct PaginaTeanc {
  std::optional<CodPagina> cod_gasit;
  std::uint32_t numar_pagina = 0;
  bool operator==(const PaginaTeanc&) const = default;
};

struct TipDocument {
  std::string_view cod;
  std::string_view eticheta;
};

inline constexpr std::array<TipDocument, 14> TIPURI_DOCUMENTE{{
    {"CERE", "Cerere"},
    {"CEREC", "Consimțământ"},
    {"CEREA", "Acord informal"},
    {"EVAL", "Evaluare"},
    {"RAPS", "Raport sintetic"},
    {"RAPR", "Recomandări"},
    {"CERT", "Certificat"},
    {"CERTH", "Hotărâre"},
    {"LOGO", "Fișă logopedică"},
    {"ANAM", "Anamneză"},
    {"PSI", "Plan de servicii individualizat"},
    {"FMON", "Fișă de monitorizare"},
    {"RMON", "Raport de monitorizare"},
    {"DSR", "Decizie de schimbare a regimului"},
}};

// The code of one decoded symbol text (UTF-8), or nothing when the text is
// not a piece code. Unicode white space at both ends is dropped, ASCII letters
// are compared case-insensitively; anything else inside the text rejects it.
std::optional<CodPagina> interpreteaza_codul(std::string_view text);

// The label of a table code or of an annex code PSIA1..PSIA9 (ASCII case
// ignored); nothing for any other text.
std::optional<std::string> eticheta_tip(std::string_view cod);

// 1..9 for PSIA1..PSIA9 (ASCII case ignored), nothing otherwise.
std::optional<std::uint32_t> numar_anexa(std::string_view cod);

// The value of 1 to 3 ASCII digits; nothing for anything else (sign, space).
std::optional<std::uint32_t> numar_din_cifre(std::string_view text);

// "ZV1-{TIP}-{ID}-{n}-{N}" with tip and id upper-cased in ASCII; nothing is
// checked, trimmed or escaped.
std::string cod_bucata(std::string_view tip, std::string_view id, std::uint32_t n, std::uint32_t N);

// True for 24 hexadecimal digits (either case).
bool este_id_document(std::string_view id);

}  // namespace ziri::teanc
