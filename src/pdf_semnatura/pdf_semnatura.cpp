#include "pdf_semnatura/pdf_semnatura.h"

#include <fmt/format.h>

namespace ziri::pdf_semnatura {

std::string EroarePdf::text() const {
  struct {
    std::string operator()(const PdfInvalid&) const { return "documentul nu e un PDF valid"; }
    std::string operator()(const FaraPagini&) const { return "documentul nu are nicio pagină"; }
    std::string operator()(const Scriere& s) const {
      return fmt::format("nu s-a putut scrie documentul semnat: {}", s.detaliu);
    }
    std::string operator()(const LocNegasit&) const {
      return "locul rezervat semnăturii nu a fost găsit în document";
    }
    std::string operator()(const SemnaturaPreaMare&) const {
      return "semnătura e prea mare pentru locul rezervat";
    }
    std::string operator()(const Semnare& s) const { return s.mesaj; }
  } vizitator;
  return std::visit(vizitator, fel);
}

std::string afiseaza_eroare_pdf(const EroarePdf& e) { return e.text(); }

std::expected<Octeti, EroarePdf> semneaza_pdf(std::span<const std::uint8_t>, const InfoSemnatura&,
                                              const ConstruiesteSemnatura&) {
  return std::unexpected(EroarePdf{EroarePdf::PdfInvalid{}});
}

}  // namespace ziri::pdf_semnatura
