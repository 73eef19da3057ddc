#pragma once
// What the command bridge's two ends, the shell and the commands, share.

#include <cstddef>
#include <exception>
#include <functional>
#include <string>
#include <string_view>

#include "octeti/octeti.h"

namespace ziri::apel {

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

// One call of the page: a command's name and its arguments.
struct Apel {
  std::string nume;
  // The arguments as JSON text of one object; `octeti` marks a call whose
  // payload was raw bytes instead of JSON.
  std::string argumente = "{}";
  bool octeti = false;
  Rezolvitor rezolva;
};

// A request of the page for one of the program's own addresses other than
// its files ("ziri://localhost/document/<id>"), and its answer. `rest` is
// the path after the address's prefix, as the page wrote it (not decoded).
// The answer's body goes to the web view as it is, without a copy.
struct RaspunsAdresa {
  unsigned status = 200;
  std::string tip_media;
  Octeti corp;
};
struct CerereAdresa {
  std::string rest;
  // POST instead of GET: make the resource ready (a document fetched into
  // the cache) and answer, as the bridge does, {"ok":null} or {"err":text}.
  bool pregateste = false;
  // Callable from any thread; only the first answer counts.
  std::function<void(RaspunsAdresa)> raspunde;
};

// The answer of a call whose handler threw: "eroare internă: <what>", or
// "eroare internă" for an exception that is not a std::exception.
Raspuns eroare_interna(const std::exception& e);
Raspuns eroare_interna();

// The envelope the page reads an answer in: {"ok":<text>} for a success,
// wrapped where it lies (see kLocPlic), {"err":"<text>"} for a failure, its
// bytes that are not UTF-8 as U+FFFD.
std::string plic(Raspuns raspuns);

// The answer to a name that neither a command nor a plugin has:
// "Command <name> not found".
std::string text_comanda_necunoscuta(std::string_view nume);

}  // namespace ziri::apel
