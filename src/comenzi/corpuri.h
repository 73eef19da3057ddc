#pragma once
// The bodies of the 23 commands. A body returns its value or its error text;
// the bridge (dispecer.cpp) reads the arguments and writes the answer.
// Secrets arrive by value: the password, the two-step code and the token PIN
// as texts that wipe themselves (moves included), the local PINs as plain
// texts the body wipes when done.

#include <asio/async_result.hpp>
#include <asio/awaitable.hpp>
#include <asio/execution/outstanding_work.hpp>
#include <asio/post.hpp>
#include <asio/prefer.hpp>
#include <asio/use_awaitable.hpp>
#include <cstdint>
#include <expected>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "api/api.h"
#include "rulare/rulare.h"
#include "secret/secret.h"
#include "seif/seif.h"
#include "teanc/teanc.h"

namespace ziri {
struct StareComuna;
}

namespace ziri::comenzi {

using Json = nlohmann::ordered_json;
using Rezultat = std::expected<Json, std::string>;
// The bodies that wait (for the server or for blocking work) are coroutines
// of the runtime: they suspend instead of holding a worker.
using Sarcina = asio::awaitable<Rezultat>;
// An answer the body writes as JSON text itself: a long list, never built as
// a tree first.
using RezultatScris = std::expected<std::string, std::string>;

// PIN, lock and status (pin.cpp)
Rezultat stare_aplicatie(StareComuna& stare);
Rezultat seteaza_pin(StareComuna& stare, std::string pin);
Rezultat descuie(StareComuna& stare, std::string pin);
void blocheaza(StareComuna& stare);
Rezultat uita_pinul(StareComuna& stare);
std::optional<std::uint64_t> atinge(StareComuna& stare);
Rezultat schimba_pinul(StareComuna& stare, std::string pin_vechi, std::string pin_nou);
Rezultat schimba_inactivitatea(StareComuna& stare, std::uint64_t minute);
Rezultat deconecteaza(StareComuna& stare);

// Log-in (autentificare.cpp) and synchronisation (sincronizare.cpp); tasks.
Sarcina autentifica(StareComuna& stare, std::string server, std::string email,
                    secret::Secret parola);
Sarcina verifica_cod(StareComuna& stare, std::string server, std::string email,
                     secret::Secret parola, secret::Secret cod);
Sarcina sincronizeaza(StareComuna& stare);

// Local documents (documente.cpp); the document view (continut.cpp) is a task.
RezultatScris lista_documente(StareComuna& stare, std::optional<std::string> stare_filtru);
Sarcina continut_document(StareComuna& stare, std::string id);
// A document's original that is not cached: downloaded and stored, with
// continut_document's error texts; the bytes, or the text.
asio::awaitable<std::expected<Octeti, std::string>> descarca_originalul(StareComuna& stare,
                                                                        const std::string& id);
Rezultat marcheaza_acceptat(StareComuna& stare, std::string id, bool acceptat);

// Token (tokenuri.cpp) and sign-and-send (semnare.cpp); tasks with blocking work.
Sarcina detecteaza_tokenuri(rulare::Runtime& rulare);
Sarcina certificate_token(rulare::Runtime& rulare, std::string cale_driver, std::uint64_t slot,
                          secret::Secret pin_token);
Sarcina semneaza_documente(StareComuna& stare, rulare::Runtime& rulare,
                           std::vector<std::string> ids, std::string cale_driver,
                           std::uint64_t slot, secret::Secret pin_token, std::string certificat);

// Scans folder and scanned stacks (scanuri.cpp).
Rezultat dosar_scanuri(StareComuna& stare);
Rezultat seteaza_dosar_scanuri(StareComuna& stare, std::string cale);
Rezultat fisiere_scanuri(StareComuna& stare);
Sarcina citeste_teanc(StareComuna& stare, rulare::Runtime& rulare, std::string cale);
Sarcina trimite_teanc(StareComuna& stare, rulare::Runtime& rulare, std::string cale,
                      std::vector<teanc::BucataDeTrimis> bucati);

// Suspends the calling task until `porneste` has handed a value to the
// function it is given (from any thread); the task goes on on its own
// executor with `citeste(value)`, run there, and the runtime waits for it
// meanwhile. Plain functions, not coroutines: g++ 12 mishandles a coroutine
// parameter moved into a lambda's capture.
template <class T, class Porneste, class Citeste>
auto asteapta(Porneste porneste, Citeste citeste) {
  auto initiere = [porneste = std::move(porneste),
                   citeste = std::move(citeste)](auto handler) mutable {
    auto executor = asio::prefer(asio::get_associated_executor(handler),
                                 asio::execution::outstanding_work.tracked);
    porneste([handler = std::move(handler), executor,
              citeste = std::move(citeste)](auto valoare) mutable {
      asio::post(executor, [handler = std::move(handler), citeste = std::move(citeste),
                            valoare = std::move(valoare)]() mutable {
        std::move(handler)(citeste(std::move(valoare)));
      });
    });
  };
  return asio::async_initiate<decltype(asio::use_awaitable), void(T)>(std::move(initiere),
                                                                      asio::use_awaitable);
}

// One request of the API client, awaited; its reply is read on the task's
// worker, not on the transfer thread.
template <class T, class Porneste>
asio::awaitable<api::RezultatApi<T>> la_server(Porneste porneste) {
  return asteapta<api::RezultatApi<T>>(std::move(porneste),
                                       [](api::CitireRaspuns<T> citire) { return citire(); });
}

// Runs `lucru` on the blocking pool and awaits it. When the work never
// ran or ended by an exception, the command answers its fixed text
// (`text_fix`) and nothing of the work is used. Pass a named `lucru` when it
// owns anything: g++ 12 destroys the temporaries of an expression holding a
// co_await twice.
template <class F>
auto pe_blocant(rulare::Runtime& rulare, F&& lucru, const char* text_fix)
    -> asio::awaitable<std::expected<std::invoke_result_t<std::decay_t<F>&>, std::string>> {
  using R = std::expected<std::invoke_result_t<std::decay_t<F>&>, std::string>;
  return asteapta<R>([&rulare, lucru = std::decay_t<F>(std::forward<F>(lucru))](
                         auto gata) mutable { rulare.blocant(std::move(lucru), std::move(gata)); },
                     [text_fix](auto rezultat) -> R {
                       if (!rezultat) return std::unexpected(std::string(text_fix));
                       return std::move(*rezultat);
                     });
}

}  // namespace ziri::comenzi
