/*
 * Serves a document's address in two modes, after first checking the id. A plain request reads the
 * cached original PDF on a blocking worker and answers with its bytes, with 204 when the document
 * is listed but not cached, 404 when it is unknown, or a status with plain text on failure. A
 * pregateste request instead runs a coroutine on the worker pool that downloads the original when
 * the cache lacks it. That mode always answers 200 with the bridge's JSON envelope, holding either
 * null or the error text.
 */
#include <algorithm>
#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <cctype>

#include "comenzi/comenzi.h"
#include "comenzi/corpuri.h"
#include "comenzi/poarta.h"
#include "rulare/rulare.h"

namespace ziri::comenzi {

namespace {

constexpr std::size_t kLungimeMaximaId = 64;
constexpr std::string_view kTipPdf = "application/pdf";
constexpr std::string_view kTipText = "text/plain; charset=utf-8";
constexpr std::string_view kTipJson = "application/json";
constexpr std::string_view kIdGresit = "adresă de document greșită";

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

// The bridge's envelope, so that the page reads the same texts.
apel::RaspunsAdresa plic(unsigned status, const std::optional<std::string>& eroare) {
  std::string text =
      apel::plic(eroare ? apel::Raspuns{false, *eroare} : apel::Raspuns{true, "null"});
  return {status, std::string(kTipJson), Octeti(text.begin(), text.end())};
}

apel::RaspunsAdresa citeste(StareComuna& stare, const std::string& id) {
  auto baza = deschide_baza(stare);
  // A blocked store gives 403, so the page can tell it apart from a failure; any other open error
  // is 500.
  if (!baza) return eroare(baza.error() == kBlocat ? 403 : 500, baza.error());
  auto fisier = baza->fisier(id, fel_fisier::kOriginal);
  if (!fisier) return eroare(500, fisier.error().text());
  if (!*fisier) {
    // A listed document that is not cached yet is no error: its address
    // holds nothing until it is made ready.
    auto document = baza->document(id);
    if (!document) return eroare(500, document.error().text());
    // An id with neither a cached file nor a listed document gets 404 with an empty body.
    return *document ? apel::RaspunsAdresa{204, std::string(kTipText), {}} : eroare(404, "");
  }
  return {200, std::string(kTipPdf), std::move(**fisier)};
}

// continut_document's road without its answer: the cache, else the server.
asio::awaitable<std::optional<std::string>> pregateste(StareComuna& stare, std::string id) {
  {
    auto baza = deschide_baza(stare);
    if (!baza) co_return baza.error();
    auto are = baza->are_fisier(id, fel_fisier::kOriginal);
    if (!are) co_return are.error().text();
    if (*are) co_return std::nullopt;
  }
  // The downloaded bytes are discarded here; only a failure's text is passed on.
  auto pdf = co_await descarca_originalul(stare, id);
  if (!pdf) co_return std::move(pdf.error());
  co_return std::nullopt;
}

}  // namespace

void adresa_document(apel::CerereAdresa cerere, StareComuna& stare, rulare::Runtime& rulare) {
  if (!id_valid(cerere.rest))
    return cerere.raspunde(cerere.pregateste ? plic(400, std::string(kIdGresit))
                                             : eroare(400, kIdGresit));
  if (cerere.pregateste) {
    // The coroutine owns the moved request, while `stare` is captured by reference and must
    // outlive it.
    asio::co_spawn(
        rulare.lucratori(),
        [&stare, cerere = std::move(cerere)]() mutable -> asio::awaitable<void> {
          std::optional<std::string> e;
          // Exceptions are turned into an error text so that a prepare request always gets an
          // answer.
          try {
            e = co_await pregateste(stare, std::move(cerere.rest));
          } catch (const std::exception& x) {
            e = apel::eroare_interna(x).text;
          } catch (...) {
            e = apel::eroare_interna().text;
          }
          cerere.raspunde(plic(200, e));
        },
        asio::detached);
    return;
  }
  rulare.blocant(
      [&stare, id = std::move(cerere.rest)] { return citeste(stare, id); },
      [raspunde = std::move(cerere.raspunde)](std::optional<apel::RaspunsAdresa> r) {
        // An empty result means the blocking task did not run, and it is answered with 500.
        raspunde(r ? std::move(*r) : eroare(500, "citirea documentului nu a putut porni"));
      });
}

}  // namespace ziri::comenzi
