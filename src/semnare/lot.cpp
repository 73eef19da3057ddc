// One signing batch: one token session for a group of PDFs.
#include <algorithm>
#include <exception>

#include "cms_semnatura/cms_semnatura.h"
#include "pdf_semnatura/pdf_semnatura.h"
#include "semnare/semnare.h"

namespace ziri::semnare {

// Both ends are compared strictly, so an instant equal to notBefore or notAfter is still valid:
// with sfarsit equal to acum neither test holds and none is returned.
std::optional<std::string> eroare_valabilitate(const token::InfoCertificat& certificat,
                                               std::chrono::system_clock::time_point acum) {
  if (certificat.sfarsit < acum) return "certificatul ales a expirat";
  if (acum < certificat.inceput) return "certificatul ales nu este încă valabil";
  return std::nullopt;
}

std::expected<void, std::string> verifica_certificatul(const TokenAles& token,
                                                       std::string_view pin_token,
                                                       std::chrono::system_clock::time_point acum) {
  // The PIN opens the token only to read this one certificate; a read failure becomes its display
  // text before the validity check runs.
  auto certificat =
      token::citeste_certificatul(token.cale_driver, token.slot, pin_token, token.certificat);
  if (!certificat) return std::unexpected(certificat.error().text());
  if (auto eroare = eroare_valabilitate(*certificat, acum))
    return std::unexpected(std::move(*eroare));
  return {};
}

namespace {

// What can be refused without the token, before it is opened: an encrypted
// document.
std::vector<std::optional<std::string>> refuzuri_fara_token(
    const std::vector<DocumentDeSemnat>& intrari) {
  // Holds one entry per input at the same index, so the signing loop can pair refuzuri[i] with
  // intrari[i].
  std::vector<std::optional<std::string>> refuzuri;
  refuzuri.reserve(intrari.size());
  for (const auto& intrare : intrari) {
    auto verificat = pdf_semnatura::verifica_criptarea(intrare.pdf);
    refuzuri.push_back(verificat ? std::nullopt : std::optional(verificat.error().text()));
  }
  return refuzuri;
}

DocumentSemnat refuzat(DocumentDeSemnat& intrare, std::string eroare) {
  // Swapping with an empty buffer frees the PDF's memory now instead of when the whole input list
  // is dropped; the id is moved out, so this input must not be used again.
  Octeti().swap(intrare.pdf);
  return {std::move(intrare.id), {}, std::move(eroare)};
}

}  // namespace

std::expected<std::vector<DocumentSemnat>, std::string> semneaza_cu_tokenul(
    const Lot& lot, std::string_view pin_token, std::vector<DocumentDeSemnat> intrari) {
  auto refuzuri = refuzuri_fara_token(intrari);
  // A group whose every document is refused so never asks for the token.
  if (!intrari.empty() && std::ranges::all_of(refuzuri, [](auto& r) { return r.has_value(); })) {
    std::vector<DocumentSemnat> rezultat;
    rezultat.reserve(intrari.size());
    for (std::size_t i = 0; i < intrari.size(); ++i)
      rezultat.push_back(refuzat(intrari[i], std::move(*refuzuri[i])));
    return rezultat;
  }

  // The only failure that aborts the whole batch: no entries are returned, only the token's
  // display text.
  auto sesiune = token::pregateste_semnarea(lot.token.cale_driver, lot.token.slot, pin_token,
                                            lot.token.certificat);
  if (!sesiune) return std::unexpected(sesiune.error().text());
  // Taken once, before the loop, so every CMS built below carries the same signingTime.
  const auto moment = std::chrono::system_clock::now();

  // Both lambdas capture the session by reference and are only used inside this call, while it is
  // alive.
  const cms_semnatura::Semnatar semneaza_cu_cheia_lotului =
      [&](std::span<const std::uint8_t> atribute) -> std::expected<Octeti, std::string> {
    auto semnatura = token::semneaza_cu_cheia(*sesiune, atribute);
    if (!semnatura) return std::unexpected(semnatura.error().text());
    return std::move(*semnatura);
  };
  const pdf_semnatura::ConstruiesteSemnatura semnatura_cms =
      [&](std::span<const std::span<const std::uint8_t>> acoperit)
      -> std::expected<Octeti, std::string> {
    auto cms = cms_semnatura::construieste_cms(sesiune->lant_certificate, acoperit, moment,
                                               semneaza_cu_cheia_lotului);
    if (!cms) return std::unexpected(cms.error().text());
    return std::move(*cms);
  };
  const pdf_semnatura::InfoSemnatura info{
      sesiune->titular.empty() ? lot.nume_cont : sesiune->titular,
      {},
      lot.institutie,
      lot.data_afisata,
      lot.data_pdf};

  std::vector<DocumentSemnat> rezultat;
  rezultat.reserve(intrari.size());
  for (std::size_t i = 0; i < intrari.size(); ++i) {
    auto& intrare = intrari[i];
    if (refuzuri[i]) {
      rezultat.push_back(refuzat(intrare, std::move(*refuzuri[i])));
      continue;
    }
    // The id is moved out first, so the entry keeps it whether signing succeeds, fails or throws.
    DocumentSemnat iesire{std::move(intrare.id), {}, std::nullopt};
    // One bad document must not take the others down, whatever it throws.
    try {
      auto semnat = pdf_semnatura::semneaza_pdf(intrare.pdf, info, semnatura_cms);
      if (semnat)
        iesire.pdf = std::move(*semnat);
      else
        iesire.eroare = semnat.error().text();
    } catch (const std::exception& e) {
      iesire.eroare = e.what();
    } catch (...) {
      iesire.eroare = "eroare neașteptată la semnarea documentului";
    }
    // Frees the source PDF after any outcome, so at most one input and its signed copy are held
    // beyond the results so far.
    Octeti().swap(intrare.pdf);
    rezultat.push_back(std::move(iesire));
  }
  return rezultat;
}

}  // namespace ziri::semnare
