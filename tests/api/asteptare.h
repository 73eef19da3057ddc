/*
 * Each wrapper gives pana_la_raspuns a lambda that starts the matching ClientApi request with the
 * completion it is handed. pana_la_raspuns turns that completion into a promise and waits on the
 * paired future. It then calls the CitireRaspuns it receives to get the RezultatApi. The lambdas
 * capture their arguments by reference. That holds only because no wrapper returns before the
 * completion has run.
 */
#pragma once
// The waiting forms of ClientApi's requests, for tests and benchmarks that
// own their thread: each blocks the caller until the reply (and, where read,
// its body) has arrived or the client's deadline has passed.

#include <future>
#include <string>
#include <string_view>
#include <vector>

#include "api/api.h"

namespace ziri::api::teste {

// Starts a request through `porneste` and blocks until its reply is read.
template <class T, class Porneste>
RezultatApi<T> pana_la_raspuns(Porneste porneste) {
  // A promise takes a single value, so a second call of the completion would make set_value throw.
  std::promise<CitireRaspuns<T>> promis;
  auto viitor = promis.get_future();
  porneste([&promis](CitireRaspuns<T> citire) { promis.set_value(std::move(citire)); });
  // get() blocks this thread until the completion has set the value. The second call then runs the
  // CitireRaspuns here, on the waiting thread, and that produces the result.
  return viitor.get()();
}

// Each wrapper below has the same shape: forward the arguments, append the completion, and wait.
inline RezultatApi<RezultatAutentificare> autentifica_la_server(const ClientApi& c,
                                                                std::string_view email,
                                                                std::string_view parola) {
  return pana_la_raspuns<RezultatAutentificare>(
      [&](auto gata) { c.autentifica_la_server(email, parola, std::move(gata)); });
}

inline RezultatApi<RezultatAutentificare> verifica_codul(const ClientApi& c, std::string_view email,
                                                         std::string_view parola,
                                                         std::string_view cod) {
  return pana_la_raspuns<RezultatAutentificare>(
      [&](auto gata) { c.verifica_codul(email, parola, cod, std::move(gata)); });
}

inline RezultatApi<nlohmann::json> interogheaza(const ClientApi& c, const std::string& token,
                                                std::string_view query,
                                                const nlohmann::json& variables) {
  return pana_la_raspuns<nlohmann::json>(
      [&](auto gata) { c.interogheaza(token, query, variables, std::move(gata)); });
}

inline RezultatApi<std::vector<DocumentServer>> documente_de_semnat(const ClientApi& c,
                                                                    const std::string& token) {
  return pana_la_raspuns<std::vector<DocumentServer>>(
      [&](auto gata) { c.documente_de_semnat(token, std::move(gata)); });
}

inline RezultatApi<Octeti> descarca_document(const ClientApi& c, const std::string& token,
                                             std::string_view id) {
  return pana_la_raspuns<Octeti>(
      [&](auto gata) { c.descarca_document(token, id, std::move(gata)); });
}

inline RezultatApi<void> incarca_semnat(const ClientApi& c, const std::string& token,
                                        std::string_view id, std::string_view nume_fisier,
                                        Octeti pdf) {
  // The PDF is moved into the request, so the copy passed by value is used up here.
  return pana_la_raspuns<void>([&](auto gata) {
    c.incarca_semnat(token, id, nume_fisier, std::move(pdf), std::move(gata));
  });
}

inline RezultatApi<void> trimite_scan(const ClientApi& c, const std::string& token,
                                      std::string_view cod_bucata, std::string_view nume_fisier,
                                      Octeti pdf) {
  return pana_la_raspuns<void>([&](auto gata) {
    c.trimite_scan(token, cod_bucata, nume_fisier, std::move(pdf), std::move(gata));
  });
}

}  // namespace ziri::api::teste
