/*
 * Opens PDF bytes held in memory with qpdf, with warnings not printed and recovery on or off as
 * asked; a failed read throws.
 */
#include "pdf_semnatura/intern.h"

namespace ziri::pdf_semnatura {

std::unique_ptr<QPDF> incarca(std::span<const std::uint8_t> octeti, bool repara) {
  auto pdf = std::make_unique<QPDF>();
  pdf->setSuppressWarnings(true);
  pdf->setAttemptRecovery(repara);
  pdf->processMemoryFile("document", reinterpret_cast<const char*>(octeti.data()), octeti.size());
  return pdf;
}

}  // namespace ziri::pdf_semnatura
