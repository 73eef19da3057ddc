// The local document list and the user's choice of what to sign.
#include "comenzi/corpuri.h"
#include "comenzi/poarta.h"

namespace ziri::comenzi {

RezultatScris lista_documente(StareComuna& stare, std::optional<std::string> stare_filtru) {
  auto baza = deschide_baza(stare);
  if (!baza) return std::unexpected(baza.error());
  auto lista = baza->lista_documente(stare_filtru);
  if (!lista) return std::unexpected(lista.error().text());
  // About what one document's text takes, so the answer grows rarely.
  constexpr std::size_t kOctetiPeDocument = 512;
  std::string text;
  // The reserve is only an estimate: 2 bytes for the brackets plus 512 per document, so 10
  // documents reserve 5122 bytes. Longer entries simply make the string grow.
  text.reserve(2 + lista->size() * kOctetiPeDocument);
  text.push_back('[');
  for (std::size_t i = 0; i < lista->size(); ++i) {
    // A comma precedes every entry but the first, so an empty list yields [].
    if (i > 0) text.push_back(',');
    (*lista)[i].scrie_json(text);
  }
  text.push_back(']');
  return text;
}

Rezultat marcheaza_acceptat(StareComuna& stare, std::string id, bool acceptat) {
  auto baza = deschide_baza(stare);
  if (!baza) return std::unexpected(baza.error());
  auto document = baza->document(id);
  if (!document) return std::unexpected(document.error().text());
  if (!*document) return std::unexpected(std::string("Documentul nu există local."));
  const auto& s = (*document)->stare;
  // Only a document that is accepted or still to be signed may be toggled; any other state is
  // answered as already signed.
  if (s != stare_document::kAcceptat && s != stare_document::kDeSemnat)
    return std::unexpected(std::string("Documentul a fost deja semnat."));
  // acceptat true stores kAcceptat and false stores kDeSemnat; the third argument is passed as
  // nullopt.
  if (auto r = baza->seteaza_starea(
          id, acceptat ? stare_document::kAcceptat : stare_document::kDeSemnat, std::nullopt);
      !r)
    return std::unexpected(r.error().text());
  return Json(nullptr);
}

}  // namespace ziri::comenzi
