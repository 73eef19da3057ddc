/*
 * Decides whether a PDF is encrypted even when qpdf cannot open it. It counts qpdf's password
 * error, or an /Encrypt key found in any cross-reference section's trailer or stream dictionary by
 * a byte scan. verifica_criptarea uses this to refuse encrypted files before signing.
 */
#include <algorithm>
#include <qpdf/QPDFExc.hh>

#include "pdf_semnatura/intern.h"

namespace ziri::pdf_semnatura {

namespace {

// A byte that can continue a name: neither whitespace nor a delimiter.
bool caracter_obisnuit(std::uint8_t c) {
  return !spatiu_pdf(c) &&
         std::string_view("()<>[]{}/%").find(static_cast<char>(c)) == std::string_view::npos;
}

}  // namespace

bool criptat_nedeschis(const std::exception& e, std::span<const std::uint8_t> pdf) {
  if (auto* q = dynamic_cast<const QPDFExc*>(&e); q && q->getErrorCode() == qpdf_e_password)
    return true;
  constexpr std::string_view kCheie = "/Encrypt";
  std::string_view text(reinterpret_cast<const char*>(pdf.data()), pdf.size());
  for (std::size_t s : sectiuni_cautate(pdf)) {
    std::size_t sfarsit = sfarsit_trailer(pdf, s);
    // Only keys between a section's start and its trailer's end count; the next byte must end the
    // name, so "/EncryptMetadata" is not a match.
    for (std::size_t p = text.find(kCheie, s); p < sfarsit; p = text.find(kCheie, p + 1))
      if (p + kCheie.size() < pdf.size() && !caracter_obisnuit(pdf[p + kCheie.size()])) return true;
  }
  return false;
}

std::expected<void, EroarePdf> verifica_criptarea(std::span<const std::uint8_t> pdf) {
  try {
    auto intrare = pdf.subspan(inceput_antet(pdf));
    try {
      if (!incarca(intrare)->isEncrypted()) return {};
    } catch (const std::exception& e) {
      if (!criptat_nedeschis(e, intrare)) return {};
    }
    // Reached when qpdf opened the file encrypted, or when the open failed and criptat_nedeschis
    // found encryption.
    return std::unexpected(criptat());
  } catch (...) {
    // Left to semneaza_pdf, which reads the file again and says why.
    return {};
  }
}

}  // namespace ziri::pdf_semnatura
