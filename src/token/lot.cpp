// One signing batch: one token session for a group of PDFs.
#include <exception>

#include "cms_semnatura/cms_semnatura.h"
#include "pdf_semnatura/pdf_semnatura.h"
#include "token/token.h"

namespace ziri::token {

// Prepares one logged-in session for the whole batch and signs each PDF with it. Only a failure to
// prepare that session fails the call. A failing document records its error in its own entry, and
// the entries keep the input order.
std::expected<std::vector<DocumentSemnat>, std::string> semneaza_cu_tokenul(
    const std::string& cale_driver, std::uint64_t slot, std::string_view pin_token,
    const std::string& certificat, std::vector<DocumentDeSemnat> intrari,
    const std::string& nume_cont, const std::string& institutie, const std::string& data_afisata,
    const std::string& data_pdf) {
  auto sesiune = pregateste_semnarea(cale_driver, slot, pin_token, certificat);
  if (!sesiune) return std::unexpected(afiseaza_eroare_token(sesiune.error()));
  // Taken once, so every document in the batch gets the same signing time.
  const auto moment = std::chrono::system_clock::now();

  // Both lambdas capture the session by reference and are only called inside the loop below, while
  // sesiune is still alive.
  const cms_semnatura::Semnatar semneaza_cu_cheia_lotului = [&](std::span<const std::uint8_t> atribute) {
    return semneaza_cu_cheia(*sesiune, atribute);
  };
  const pdf_semnatura::ConstruiesteSemnatura semnatura_cms =
      [&](std::span<const std::uint8_t> acoperit) -> std::expected<Octeti, std::string> {
    auto cms = cms_semnatura::construieste_cms(sesiune->lant_certificate, acoperit, moment,
                                               semneaza_cu_cheia_lotului);
    if (!cms) return std::unexpected(cms_semnatura::afiseaza_eroare_semnatura(cms.error()));
    return std::move(*cms);
  };
  // The name shown is the certificate's CN; the account name is used only when that CN is empty.
  const pdf_semnatura::InfoSemnatura info{
      sesiune->titular.empty() ? nume_cont : sesiune->titular, {}, institutie, data_afisata,
      data_pdf};

  std::vector<DocumentSemnat> rezultat;
  rezultat.reserve(intrari.size());
  for (auto& intrare : intrari) {
    DocumentSemnat iesire{std::move(intrare.id), {}, std::nullopt};
    // One bad document must not take the others down, whatever it throws.
    try {
      auto semnat = pdf_semnatura::semneaza_pdf(intrare.pdf, info, semnatura_cms);
      if (semnat) iesire.pdf = std::move(*semnat);
      else iesire.eroare = pdf_semnatura::afiseaza_eroare_pdf(semnat.error());
    } catch (const std::exception& e) {
      iesire.eroare = e.what();
    } catch (...) {
      iesire.eroare = "eroare neașteptată la semnarea documentului";
    }
    // Frees the input PDF's bytes as soon as its document is done, so a large batch does not keep
    // every original in memory.
    Octeti().swap(intrare.pdf);
    rezultat.push_back(std::move(iesire));
  }
  return rezultat;
}

}  // namespace ziri::token
