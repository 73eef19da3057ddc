/*
 * Turns each kind of EroareTeanc into its message by visiting the variant fel; a Serializare error
 * passes its detail through unchanged, while the other kinds are each given a fixed Romanian
 * sentence.
 */
#include <fmt/format.h>

#include "teanc/teanc.h"

namespace ziri::teanc {

std::string EroareTeanc::text() const {
  struct {
    std::string operator()(const PdfNecitit& e) const { return "Nu pot citi PDF-ul: " + e.motiv; }
    std::string operator()(const NimicDePastrat&) const { return "Nicio pagină de păstrat."; }
    std::string operator()(const ScriereTaiata& e) const {
      return fmt::format("Nu pot scrie documentul tăiat: {}", e.detaliu);
    }
    std::string operator()(const Serializare& e) const { return e.detaliu; }
  } vizitator;
  return std::visit(vizitator, fel);
}

}  // namespace ziri::teanc
