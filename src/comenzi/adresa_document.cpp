#include <algorithm>
#include <cctype>

#include "comenzi/comenzi.h"
#include "comenzi/poarta.h"
#include "rulare/rulare.h"

namespace ziri::comenzi {

namespace {

constexpr std::size_t kLungimeMaximaId = 64;
constexpr std::string_view kTipPdf = "application/pdf";
constexpr std::string_view kTipText = "text/plain; charset=utf-8";

// Only what a server id is made of: nothing to decode, no "/" or "." that
// could name anything but one document.
bool id_valid(std::string_view id) {
  return !id.empty() && id.size() <= kLungimeMaximaId &&
         std::all_of(id.begin(), id.end(), [](char c) {
           return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_';
         });
}

apel::RaspunsAdresa eroare(unsigned status, std::string_view text) {
  return {status, std::string(kTipText), Octeti(text.begin(), text.end())};
}

// A listed document not cached yet is no error: the page asks first, and
// has it fetched then.
apel::RaspunsAdresa negasit(db::Db& baza, const std::string& id) {
  auto document = baza.document(id);
  if (!document) return eroare(500, document.error().text());
  return *document ? apel::RaspunsAdresa{204, std::string(kTipText), {}} : eroare(404, "");
}

apel::RaspunsAdresa citeste(StareComuna& stare, const std::string& id, bool doar_antete) {
  auto baza = deschide_baza(stare);
  if (!baza) return eroare(baza.error() == kBlocat ? 403 : 500, baza.error());
  if (doar_antete) {
    auto are = baza->are_fisier(id, fel_fisier::kOriginal);
    if (!are) return eroare(500, are.error().text());
    return *are ? apel::RaspunsAdresa{200, std::string(kTipPdf), {}} : negasit(*baza, id);
  }
  auto fisier = baza->fisier(id, fel_fisier::kOriginal);
  if (!fisier) return eroare(500, fisier.error().text());
  if (!*fisier) return negasit(*baza, id);
  return {200, std::string(kTipPdf), std::move(**fisier)};
}

}  // namespace

void adresa_document(apel::CerereAdresa cerere, StareComuna& stare, rulare::Runtime& rulare) {
  if (!id_valid(cerere.rest)) return cerere.raspunde(eroare(400, "adresă de document greșită"));
  rulare.blocant(
      [&stare, id = std::move(cerere.rest), antete = cerere.doar_antete] {
        return citeste(stare, id, antete);
      },
      [raspunde = std::move(cerere.raspunde)](std::optional<apel::RaspunsAdresa> r) {
        raspunde(r ? std::move(*r) : eroare(500, "citirea documentului nu a putut porni"));
      });
}

}  // namespace ziri::comenzi
