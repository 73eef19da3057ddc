#pragma once
// The command bridge: the 23 named commands the page may call. The shell
// hands every call that is not a plugin command to dispecer_comenzi; the call
// is answered exactly once, on the calling thread for the commands that run
// on the main thread, later from a worker thread for the others.

#include <cstddef>
#include <functional>
#include <string>

namespace ziri {
struct StareComuna;
namespace rulare {
class Runtime;
}
}  // namespace ziri

namespace ziri::comenzi {

// One answer: on success `text` is a compact JSON value, on failure the plain
// error text (the shell sends it to the page as a JSON string).
struct Raspuns {
  bool reusit = false;
  std::string text;
};

// Room a long answer's text keeps free past its end (a document's base64),
// so that the quotes of its JSON string and the shell's envelope around it
// are added in place instead of in a second buffer of its size.
inline constexpr std::size_t kLocPlic = 16;

using Rezolvitor = std::function<void(Raspuns)>;

struct Apel {
  std::string nume;
  // The arguments as JSON text of one object; `octeti` marks a call whose
  // payload was raw bytes instead of JSON.
  std::string argumente = "{}";
  bool octeti = false;
  Rezolvitor rezolva;
};

// Returns false, without touching `apel`, for a name that is not one of the
// 23 commands (the shell then answers apel::text_comanda_necunoscuta). Otherwise the
// call is taken over: answered before returning, or moved into a task.
bool dispecer_comenzi(Apel& apel, StareComuna& stare, rulare::Runtime& rulare);

}  // namespace ziri::comenzi
