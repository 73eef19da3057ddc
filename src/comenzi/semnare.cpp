// Sign and send: each document's unsigned PDF from the cache or the server,
// signed on the token in groups of at most 8, stored, uploaded, and dropped
// locally once the server has it. No connection is held across a download,
// a signing batch or an upload; every store step passes the gate anew.
#include "semnare/semnare.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <memory>
#include <span>

#include "comenzi/corpuri.h"
#include "comenzi/poarta.h"
#include "comenzi/poarta_server.h"
#include "pdf_semnatura/pdf_semnatura.h"
#include "seif/seif.h"

namespace ziri::comenzi {

namespace {

// A group bounds how many PDFs are held at once and how long one token
// session stays logged in.
constexpr std::size_t kMarimeGrup = 8;
constexpr const char* kSemnareNepornita = "semnarea nu a putut porni";
constexpr std::string_view kNuELocal = "documentul nu e în lista locală";

struct DocumentPregatit {
  std::string id;
  Octeti pdf_original;  // handed to the batch, then empty
  std::string fisier;   // the upload's file name
};

// The two dates every signature of one call carries, from one clock reading,
// and that reading, which the certificate's validity is checked against.
struct DateSemnatura {
  std::string afisata;
  std::string pdf;
  std::chrono::system_clock::time_point moment;
};

std::string formateaza_data_afisata(const std::tm& local) {
  char text[32];
  std::strftime(text, sizeof text, "%d.%m.%Y %H:%M", &local);
  return text;
}

DateSemnatura citeste_ceasul() {
  const auto acum = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
  const std::time_t secunde = std::chrono::system_clock::to_time_t(acum);
  std::tm local{};
  localtime_r(&secunde, &local);
  const std::chrono::seconds decalaj(local.tm_gmtoff);
  const std::chrono::local_seconds moment_local(acum.time_since_epoch() + decalaj);
  return {formateaza_data_afisata(local), pdf_semnatura::formateaza_data_pdf(moment_local, decalaj),
          acum};
}

// No setting, or a value that is not an account, is no account; only a store
// error ends the call.
std::expected<api::Cont, std::string> contul_stocat(StareComuna& stare) {
  auto baza = deschide_baza(stare);
  if (!baza) return std::unexpected(baza.error());
  auto text = baza->citeste_setare(setare::kCont);
  if (!text) return std::unexpected(text.error().text());
  if (!*text) return api::Cont{};
  return api::Cont::deserialize(**text).value_or(api::Cont{});
}

asio::awaitable<std::expected<DocumentPregatit, std::string>> pregateste_documentul(
    StareComuna& stare, const api::ClientApi& client, const std::string& token_sesiune,
    const std::string& id) {
  std::string fisier;
  {
    auto baza = deschide_baza(stare);
    if (!baza) co_return std::unexpected(baza.error());
    auto document = baza->document(id);
    if (!document) co_return std::unexpected(document.error().text());
    if (!*document) co_return std::unexpected(std::string(kNuELocal));
    fisier = std::move((*document)->fisier);
  }
  {
    auto baza = deschide_baza(stare);
    if (!baza) co_return std::unexpected(baza.error());
    auto stocat = baza->fisier(id, fel_fisier::kOriginal);
    if (!stocat) co_return std::unexpected(stocat.error().text());
    if (*stocat) co_return DocumentPregatit{id, std::move(**stocat), std::move(fisier)};
  }
  auto pdf = co_await la_server<Octeti>(
      [&](auto gata) { client.descarca_document(token_sesiune, id, std::move(gata)); });
  if (!pdf) co_return std::unexpected(trateaza_eroare_api(stare, std::move(pdf.error())));
  auto baza = deschide_baza(stare);
  if (!baza) co_return std::unexpected(baza.error());
  if (auto salvat = baza->salveaza_fisier(id, fel_fisier::kOriginal, *pdf); !salvat)
    co_return std::unexpected(salvat.error().text());
  co_return DocumentPregatit{id, std::move(*pdf), std::move(fisier)};
}

// The PDFs move into the batch; what stays behind names the uploads.
std::vector<semnare::DocumentDeSemnat> intrari_de_semnat(std::vector<DocumentPregatit>& pregatite) {
  std::vector<semnare::DocumentDeSemnat> intrari;
  intrari.reserve(pregatite.size());
  for (auto& d : pregatite) intrari.push_back({d.id, std::move(d.pdf_original)});
  return intrari;
}

// Stores one signed PDF, uploads it (its buffer goes with the request) and,
// once sent, drops the document's files. An upload the server refuses is
// counted and the call goes on; the error ends the whole call (a store
// error, an expired session).
asio::awaitable<std::expected<void, std::string>> trimite_semnatul(
    StareComuna& stare, const api::ClientApi& client, const std::string& token_sesiune,
    const std::vector<DocumentPregatit>& pregatite, semnare::DocumentSemnat& semnat,
    RezultatSemnare& rezultat) {
  auto pregatit = std::ranges::find(pregatite, semnat.id, &DocumentPregatit::id);
  const std::string fisier = pregatit != pregatite.end() ? pregatit->fisier : std::string();
  {
    auto baza = deschide_baza(stare);
    if (!baza) co_return std::unexpected(baza.error());
    if (auto r = baza->salveaza_fisier(semnat.id, fel_fisier::kSemnat, semnat.pdf); !r)
      co_return std::unexpected(r.error().text());
    if (auto r = baza->seteaza_starea(semnat.id, stare_document::kSemnatLocal, std::nullopt); !r)
      co_return std::unexpected(r.error().text());
  }
  auto trimis = co_await la_server<void>([&](auto gata) {
    client.incarca_semnat(token_sesiune, semnat.id, fisier, std::move(semnat.pdf), std::move(gata));
  });
  if (!trimis) {
    if (trimis.error().sesiune_expirata())
      co_return std::unexpected(trateaza_eroare_api(stare, std::move(trimis.error())));
    rezultat.esuate += 1;
    rezultat.mesaje.push_back(
        fmt::format("{}: semnat, dar netrimis — {}", semnat.id, trimis.error().text()));
    co_return std::expected<void, std::string>{};
  }
  auto baza = deschide_baza(stare);
  if (!baza) co_return std::unexpected(baza.error());
  if (auto r = baza->seteaza_starea(semnat.id, stare_document::kTrimis, std::nullopt); !r)
    co_return std::unexpected(r.error().text());
  if (auto r = baza->sterge_fisierele(semnat.id); !r) co_return std::unexpected(r.error().text());
  baza->jurnal(fmt::format("document semnat și trimis: {}", semnat.id));
  rezultat.semnate += 1;
  co_return std::expected<void, std::string>{};
}

}  // namespace

Sarcina semneaza_documente(StareComuna& stare, rulare::Runtime& rulare,
                           std::vector<std::string> ids, std::string cale_driver,
                           std::uint64_t slot, secret::Secret pin_token, std::string certificat) {
  // Given once per call; every group's batch logs in with it. Wiped when the
  // body and the last batch have dropped it.
  const auto pin = std::make_shared<const secret::Secret>(std::move(pin_token));

  auto sesiune = sesiune_server(stare);
  if (!sesiune) co_return std::unexpected(sesiune.error());
  auto cont = contul_stocat(stare);
  if (!cont) co_return std::unexpected(cont.error());
  auto client = api::ClientApi::nou(sesiune->server);
  if (!client) co_return std::unexpected(client.error().text());
  // One reading for the whole call, however many groups it takes.
  const DateSemnatura date = citeste_ceasul();
  const semnare::Lot parametri_lot{{std::move(cale_driver), slot, std::move(certificat)},
                                   cont->nume,
                                   cont->institutie,
                                   date.afisata,
                                   date.pdf};

  // Before any document is touched: a certificate outside its validity would
  // sign signatures no verifier accepts.
  if (!ids.empty()) {
    auto sarcina_verificare = [token = parametri_lot.token, pin, moment = date.moment] {
      return semnare::verifica_certificatul(token, pin->vedere(), moment);
    };
    auto valabil = co_await pe_blocant(rulare, std::move(sarcina_verificare), kSemnareNepornita);
    if (!valabil) co_return std::unexpected(valabil.error());
    if (!*valabil) co_return std::unexpected(valabil->error());
  }

  RezultatSemnare rezultat;
  for (std::size_t inceput = 0; inceput < ids.size(); inceput += kMarimeGrup) {
    const auto grup = std::span(ids).subspan(inceput, std::min(kMarimeGrup, ids.size() - inceput));
    std::vector<DocumentPregatit> pregatite;
    for (const auto& id : grup) {
      auto pregatit = co_await pregateste_documentul(stare, *client, sesiune->token, id);
      if (pregatit)
        pregatite.push_back(std::move(*pregatit));
      else
        marcheaza_esuat(stare, rezultat, id, pregatit.error());
    }
    if (pregatite.empty()) continue;  // the token is not touched for this group

    auto sarcina_semnare = [parametri_lot, pin, intrari = intrari_de_semnat(pregatite)]() mutable {
      return semnare::semneaza_cu_tokenul(parametri_lot, pin->vedere(), std::move(intrari));
    };
    auto lot = co_await pe_blocant(rulare, std::move(sarcina_semnare), kSemnareNepornita);
    if (!lot) co_return std::unexpected(lot.error());
    if (!*lot) co_return std::unexpected(lot->error());

    for (auto& semnat : **lot) {
      if (semnat.eroare) {
        marcheaza_esuat(stare, rezultat, semnat.id, *semnat.eroare);
        continue;
      }
      if (auto r = co_await trimite_semnatul(stare, *client, sesiune->token, pregatite, semnat,
                                             rezultat);
          !r)
        co_return std::unexpected(r.error());
    }
  }
  co_return rezultat.serialize();
}

}  // namespace ziri::comenzi
