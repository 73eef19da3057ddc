#pragma once
// The bodies of the 23 commands. A body returns its value or its error text;
// the bridge (dispecer.cpp) reads the arguments and writes the answer.
// Secrets (PINs, password, two-step code) arrive by value and the body wipes
// its copy when done.

#include <cstdint>
#include <expected>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "rulare/rulare.h"
#include "teanc/teanc.h"

namespace ziri {
struct StareComuna;
}

namespace ziri::comenzi {

using Json = nlohmann::ordered_json;
using Rezultat = std::expected<Json, std::string>;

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
Rezultat autentifica(StareComuna& stare, std::string server, std::string email,
                     std::string parola);
Rezultat verifica_cod(StareComuna& stare, std::string server, std::string email,
                      std::string parola, std::string cod);
Rezultat sincronizeaza(StareComuna& stare);

// Local documents (documente.cpp); the document view (continut.cpp) is a task.
Rezultat lista_documente(StareComuna& stare, std::optional<std::string> stare_filtru);
Rezultat continut_document(StareComuna& stare, std::string id);
Rezultat marcheaza_acceptat(StareComuna& stare, std::string id, bool acceptat);

// Token (tokenuri.cpp) and sign-and-send (semnare.cpp); tasks with blocking work.
Rezultat detecteaza_tokenuri(rulare::Runtime& rulare);
Rezultat certificate_token(rulare::Runtime& rulare, std::string cale_driver,
                           std::uint64_t slot, std::string pin_token);
Rezultat semneaza_documente(StareComuna& stare, rulare::Runtime& rulare,
                            std::vector<std::string> ids, std::string cale_driver,
                            std::uint64_t slot, std::string pin_token,
                            std::string certificat);

// Scans folder and scanned stacks (scanuri.cpp).
Rezultat dosar_scanuri(StareComuna& stare);
Rezultat seteaza_dosar_scanuri(StareComuna& stare, std::string cale);
Rezultat fisiere_scanuri(StareComuna& stare);
Rezultat citeste_teanc(StareComuna& stare, rulare::Runtime& rulare, std::string cale);
Rezultat trimite_teanc(StareComuna& stare, rulare::Runtime& rulare, std::string cale,
                       std::vector<teanc::BucataDeTrimis> bucati);

// Runs `lucru` on the blocking pool and waits for it. When the work never
// ran or ended by an exception, the command answers its fixed text
// (`text_fix`) and nothing of the work is used.
template <class F>
auto pe_blocant(rulare::Runtime& rulare, F lucru, const char* text_fix)
    -> std::expected<std::invoke_result_t<F>, std::string> {
  try {
    return rulare.blocant(std::move(lucru)).get();
  } catch (...) {
    return std::unexpected(std::string(text_fix));
  }
}

}  // namespace ziri::comenzi
