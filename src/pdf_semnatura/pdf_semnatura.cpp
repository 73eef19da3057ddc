/*
 * Turns an error into its display text, and signs a file: appends the update, checks that a
 * repaired file reads back, puts the real byte range in place of its placeholder, then hands the
 * covered bytes to the callback and writes the CMS into the reserved hex string. Each overwrite
 * keeps its exact width, so no offset that the update's cross-reference section or the byte range
 * records ever moves.
 */
#include "pdf_semnatura/pdf_semnatura.h"

#include <fmt/format.h>

#include <algorithm>

#include "pdf_semnatura/intern.h"

namespace ziri::pdf_semnatura {

std::string EroarePdf::text() const {
  struct {
    std::string operator()(const PdfInvalid&) const { return "documentul nu e un PDF valid"; }
    std::string operator()(const FaraPagini&) const { return "documentul nu are nicio pagină"; }
    std::string operator()(const LocNegasit&) const {
      return "locul rezervat semnăturii nu a fost găsit în document";
    }
    std::string operator()(const SemnaturaPreaMare&) const {
      return "semnătura e prea mare pentru locul rezervat";
    }
    std::string operator()(const Semnare& s) const { return s.mesaj; }
    std::string operator()(const CertificatNemodificabil&) const {
      return "documentul este certificat și nu permite modificări";
    }
    std::string operator()(const Criptat&) const {
      return "documentul este protejat cu parolă și nu poate fi semnat";
    }
  } vizitator;
  // Each alternative of `fel` has its own overload, so a new alternative without a text does not
  // compile.
  return std::visit(vizitator, fel);
}

std::expected<Octeti, EroarePdf> semneaza_pdf(std::span<const std::uint8_t> pdf,
                                              const InfoSemnatura& info,
                                              const ConstruiesteSemnatura& construieste_semnatura) {
  auto actualizare = scrie_actualizarea(pdf, info);
  if (!actualizare) return std::unexpected(actualizare.error());
  Octeti iesire;
  iesire.reserve(pdf.size() + actualizare->text.size());
  iesire.assign(pdf.begin(), pdf.end());
  // The update's own offsets are relative to its start, so `baza` turns them into offsets in the
  // output.
  std::size_t baza = iesire.size();
  iesire.insert(iesire.end(), actualizare->text.begin(), actualizare->text.end());
  // A file that needed a repair is handed back only in a form that reads.
  if (actualizare->de_verificat &&
      !se_citeste_inapoi(std::span<const std::uint8_t>(iesire).subspan(inceput_antet(pdf)),
                         *actualizare))
    return std::unexpected(invalid());

  // The hex string with its < > is the hole; the rest of the file is covered.
  std::size_t a = baza + actualizare->continut, b = a + 2 * kOctetiRezervati + 1, l = iesire.size();
  // `baza > a` is only true if the sum wrapped around.
  if (baza > a || iesire[a] != '<' || iesire[b] != '>')
    return std::unexpected(EroarePdf{EroarePdf::LocNegasit{}});
  // For example, baza 1000, continut 300 and l 40000 give a = 1300, b = 34069 and "[0 1300 34070
  // 5930]".
  std::string interval = fmt::format("[0 {} {} {}]", a, b + 1, l - (b + 1));
  if (interval.size() > kIntervalProvizoriu.size())
    return std::unexpected(EroarePdf{EroarePdf::LocNegasit{}});
  // Space padding makes it exactly as long as the placeholder, so the bytes after it stay where
  // they are.
  interval.resize(kIntervalProvizoriu.size(), ' ');
  std::copy(interval.begin(), interval.end(),
            iesire.begin() + static_cast<long>(baza + actualizare->interval));

  const std::span<const std::uint8_t> tot(iesire);
  const std::span<const std::uint8_t> acoperit[] = {tot.first(a), tot.subspan(b + 1)};
  auto semnatura = construieste_semnatura(acoperit);
  if (!semnatura)
    return std::unexpected(EroarePdf{EroarePdf::Semnare{std::move(semnatura.error())}});
  std::string hex = in_hex(*semnatura);
  // b - a - 1 is 32768 digits (16384 bytes). A shorter CMS leaves the placeholder's trailing '0's
  // after it.
  if (hex.size() > b - a - 1) return std::unexpected(EroarePdf{EroarePdf::SemnaturaPreaMare{}});
  std::copy(hex.begin(), hex.end(), iesire.begin() + static_cast<long>(a + 1));
  return iesire;
}

}  // namespace ziri::pdf_semnatura
