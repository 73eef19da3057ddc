#pragma once
// The command bridge: the 23 named commands the page may call. The shell
// hands every call that is not a plugin command to dispecer_comenzi; the call
// is answered exactly once, on the calling thread for the commands that run
// on the main thread, later from a worker thread for the others.

#include <string_view>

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

// The viewer's address of a document: "ziri://localhost/document/<id>",
// which the page's frame loads instead of taking the bytes over the bridge.
inline constexpr std::string_view kPrefixDocument = "/document/";

// Answers `cerere` (its `rest` is <id>; 400 for an id that is not 1 to 64
// letters, digits, "-" or "_"). GET: the cached original of that document of
// the unlocked store, read and decrypted on the blocking pool, as
// application/pdf; 403 while locked, 404 for a document the store does not
// list, 204 for one it lists but has not cached, 500 for a store error; an
// error's body is its text. POST: makes it ready as continut_document does
// (from the cache, or downloaded and stored) and answers the bridge's
// envelope, {"ok":null} or {"err":text} with that command's error texts.
void adresa_document(apel::CerereAdresa cerere, StareComuna& stare, rulare::Runtime& rulare);

}  // namespace ziri::comenzi
