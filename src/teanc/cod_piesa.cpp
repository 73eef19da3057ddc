/*
 * Reads and builds piece codes "ZV1-tip-id-n-N": the text is split on dashes into exactly five
 * fields, each checked against the type table, a 24-digit hex id and page numbers of at most three
 * digits. Upper-casing touches only ASCII a to z, so other bytes pass unchanged and then fail the
 * checks.
 */
#include "teanc/cod_piesa.h"

#include <fmt/format.h>

#include "text/text.h"

namespace ziri::teanc {

namespace {

char mare(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

std::string in_majuscule(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = mare(c);
  return r;
}

// Accepts only upper-case hex digits; callers pass characters through mare first.
bool hex(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }

}  // namespace

std::optional<std::uint32_t> numar_din_cifre(std::string_view t) {
  // At most three digits, so the value stays at or below 999 and cannot overflow; "007" gives 7.
  if (t.empty() || t.size() > 3) return std::nullopt;
  std::uint32_t v = 0;
  for (char c : t) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + static_cast<std::uint32_t>(c - '0');
  }
  return v;
}

std::optional<std::uint32_t> numar_anexa(std::string_view cod) {
  auto c = in_majuscule(cod);
  // "psia3" gives 3; "PSIA0", "PSIA" and "PSIA10" give nothing.
  if (c.size() != 5 || !c.starts_with("PSIA") || c[4] < '1' || c[4] > '9') return std::nullopt;
  return static_cast<std::uint32_t>(c[4] - '0');
}

std::optional<std::string> eticheta_tip(std::string_view cod) {
  auto c = in_majuscule(cod);
  // The table is searched first, so "PSI" takes its own label and only "PSIA1" to "PSIA9" fall
  // through to the annex wording.
  for (const auto& t : TIPURI_DOCUMENTE)
    if (t.cod == c) return std::string(t.eticheta);
  if (auto k = numar_anexa(c)) return fmt::format("Anexa {} la planul de servicii", *k);
  return std::nullopt;
}

bool este_id_document(std::string_view id) {
  if (id.size() != 24) return false;
  for (char c : id)
    if (!hex(mare(c))) return false;
  return true;
}

std::optional<CodPagina> interpreteaza_codul(std::string_view text) {
  auto s = in_majuscule(text::fara_spatii(text));
  std::array<std::string_view, 5> campuri;
  std::size_t n = 0, inceput = 0;
  std::string_view sv = s;
  // Runs one step past the end so the last field is closed too; "ZV1-CERE-id-2-5" gives five
  // fields.
  for (std::size_t i = 0; i <= sv.size(); ++i) {
    if (i == sv.size() || sv[i] == '-') {
      // A sixth dash-separated field rejects the text; empty fields between two dashes are kept
      // and fail their checks below.
      if (n == campuri.size()) return std::nullopt;
      campuri[n++] = sv.substr(inceput, i - inceput);
      inceput = i + 1;
    }
  }
  if (n != 5 || campuri[0] != "ZV1") return std::nullopt;
  if (!eticheta_tip(campuri[1])) return std::nullopt;
  if (!este_id_document(campuri[2])) return std::nullopt;
  auto pagina = numar_din_cifre(campuri[3]);
  auto total = numar_din_cifre(campuri[4]);
  // Page 3 of total 2 is rejected, as is page 0; a total of 0 fails because the page must be at
  // least 1.
  if (!pagina || !total || *pagina < 1 || *pagina > *total || *total > 999) return std::nullopt;
  return CodPagina{std::string(campuri[1]), std::string(campuri[2]), *pagina, *total};
}

std::string cod_bucata(std::string_view tip, std::string_view id, std::uint32_t n,
                       std::uint32_t N) {
  // Numbers are written in decimal without padding, so numar_din_cifre reads them back when they
  // are 999 or less.
  return fmt::format("ZV1-{}-{}-{}-{}", in_majuscule(tip), in_majuscule(id), n, N);
}

}  // namespace ziri::teanc
