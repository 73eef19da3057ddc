#pragma once
// The command bridge: the 23 named commands the page may call. The shell
// hands every call that is not a plugin command to dispecer_comenzi; the call
// is answered exactly once, on the calling thread for the commands that run
// on the main thread, later from a worker thread for the others.

#include "apel/apel.h"

namespace ziri {
struct StareComuna;
namespace rulare {
class Runtime;
}
}  // namespace ziri

namespace ziri::comenzi {

using apel::Apel;
using apel::Raspuns;
using apel::Rezolvitor;

// Returns false, without touching `apel`, for a name that is not one of the
// 23 commands (the shell then answers apel::text_comanda_necunoscuta). Otherwise the
// call is taken over: answered before returning, or moved into a task.
bool dispecer_comenzi(Apel& apel, StareComuna& stare, rulare::Runtime& rulare);

}  // namespace ziri::comenzi
