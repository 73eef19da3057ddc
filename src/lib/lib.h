#pragma once
// Start-up: the process entry hands over to porneste_aplicatia, which
// assembles the shell (file-dialog plugin, then shell plugin, the setup hook,
// the command handler and the viewer's document address), has the context
// built on its own thread with an 8 MiB stack, and runs the shell. Fatal
// stops write their text to the error stream and end the process with exit
// status 101.

#include <span>

#include "config/context.h"
#include "shell/shell.h"

namespace ziri::lib {

// Never returns: the process ends with the event loop, or with a fatal stop.
// The one option, "--automation", lets WebKitWebDriver drive the window
// (for the end-to-end tests); every other argument is ignored.
[[noreturn]] void porneste_aplicatia(std::span<char* const> argumente);

// Whether the arguments (without the program's name) ask for automation.
bool cere_automatizare(std::span<char* const> argumente);

// Runs genereaza_context on a thread of its own with an 8 MiB stack and
// waits for it. A thread that cannot be created, or that ends by a fault
// instead of returning the context, is a fatal stop.
context::Context context_pe_firul_lui(const context::TabelaActive& tabela);

// The setup hook: resolves and creates the data folder (a creation error is
// ignored) and registers the one StareComuna. A folder that cannot be named
// is a fatal stop.
void la_pornire(shell::Aplicatie& aplicatie);

// The command handler: hands the call to dispecer_comenzi with the
// registered state; a name it does not handle is answered
// apel::text_comanda_necunoscuta.
void trateaza_apel(shell::Apel apel, shell::Aplicatie& aplicatie);

// The viewer's document address (comenzi::adresa_document) over the
// registered state.
void adresa_document(shell::CerereAdresa cerere, shell::Aplicatie& aplicatie);

using shell::oprire_fatala;

}  // namespace ziri::lib
