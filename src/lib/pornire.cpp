// The start routine and the setup hook.
#include <fmt/format.h>
#include <pthread.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string_view>

#include "apel/apel.h"
#include "comenzi/comenzi.h"
#include "lib/lib.h"
#include "seif/seif.h"

namespace ziri::lib {

context::Context context_pe_firul_lui(const context::TabelaActive& tabela) {
  // Lives on this thread's stack and is shared with the new thread; it stays valid because
  // pthread_join below waits before it is read or goes out of scope.
  struct Lucru {
    const context::TabelaActive* tabela;
    std::optional<context::Context> rezultat;
  } lucru{&tabela, std::nullopt};

  pthread_attr_t atribute;
  pthread_attr_init(&atribute);
  // The thread's stack is fixed at 8 MiB here and does not depend on the default stack size.
  pthread_attr_setstacksize(&atribute, 8 * 1024 * 1024);
  pthread_t fir;
  int eroare = pthread_create(
      &fir, &atribute,
      [](void* d) -> void* {
        auto* l = static_cast<Lucru*>(d);
        // An exception must not leave the thread's start routine, so any fault is caught and only
        // shows as an empty `rezultat`.
        try {
          l->rezultat = context::genereaza_context(*l->tabela);
        } catch (...) {
          // The main thread sees no result and stops.
        }
        return nullptr;
      },
      &lucru);
  // The attributes are only needed by pthread_create, so they can be freed at once, before the
  // creation error is checked.
  pthread_attr_destroy(&atribute);
  if (eroare != 0)
    oprire_fatala(fmt::format("firul de 8 MiB pentru contextul aplicației nu a putut fi creat: {}",
                              std::strerror(eroare)));
  // The join both waits for genereaza_context and makes the thread's write to `rezultat` visible
  // here.
  pthread_join(fir, nullptr);
  if (!lucru.rezultat) oprire_fatala("contextul generat a eșuat în timpul creării");
  return std::move(*lucru.rezultat);
}

void la_pornire(shell::Aplicatie& aplicatie) {
  auto dosar = aplicatie.dosar_date();
  if (!dosar) oprire_fatala("nu găsesc folderul de date al aplicației: " + dosar.error());
  // An existing folder is the normal case; one made by an earlier version
  // under the usual umask is tightened to its owner.
  seif::pregateste_dosarul(*dosar);
  // Registered once at setup; trateaza_apel and adresa_document look it up by type on each call.
  aplicatie.gestioneaza(std::make_shared<StareComuna>(*dosar));
}

void trateaza_apel(shell::Apel apel, shell::Aplicatie& aplicatie) {
  auto* stare = aplicatie.stare<StareComuna>();
  // Without the registered state no command can run, so the call is answered as a failure.
  if (!stare) return apel.rezolva({false, "starea aplicației nu este înregistrată"});
  // A false return means dispecer_comenzi did not handle the name.
  if (!comenzi::dispecer_comenzi(apel, *stare, aplicatie.rulare()))
    apel.rezolva({false, apel::text_comanda_necunoscuta(apel.nume)});
}

void adresa_document(shell::CerereAdresa cerere, shell::Aplicatie& aplicatie) {
  auto* stare = aplicatie.stare<StareComuna>();
  if (!stare) {
    constexpr std::string_view text = "starea aplicației nu este înregistrată";
    // The viewer's request still gets an answer: status 500 with the text as a plain body.
    return cerere.raspunde({500, "text/plain; charset=utf-8", Octeti(text.begin(), text.end())});
  }
  comenzi::adresa_document(std::move(cerere), *stare, aplicatie.rulare());
}

bool cere_automatizare(std::span<char* const> argumente) {
  // Null entries are skipped and only an exact match counts, so "--automation=1" does not turn
  // automation on.
  return std::any_of(argumente.begin(), argumente.end(),
                     [](const char* a) { return a && std::string_view(a) == "--automation"; });
}

void porneste_aplicatia(std::span<char* const> argumente) {
  shell::Constructor constructor;
  constructor.plugin(shell::plugin_dialog())
      .plugin(shell::plugin_shell())
      .la_pornire(la_pornire)
      .comenzi(trateaza_apel)
      .adresa(std::string(comenzi::kPrefixDocument), adresa_document);
  constructor.automatizare(cere_automatizare(argumente));
  // The context is built, on its own thread, before the shell runs and is handed to it.
  auto context = context_pe_firul_lui(context::tabela_active_incorporata());
  auto eroare = constructor.ruleaza(std::move(context));
  // ruleaza returns only with an error text, so reaching here always ends the process.
  oprire_fatala("aplicația nu a putut porni: " + eroare);
}

}  // namespace ziri::lib
