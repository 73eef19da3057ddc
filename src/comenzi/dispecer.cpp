/*
 * Finds a command's body by name in a fixed table of 23 entries and answers the bridge call. An
 * entry holds one of three body forms. Two of them, a JSON result or a JSON text the body wrote
 * itself, run on the calling thread. The third starts a task: its arguments are read and its
 * coroutine is awaited on the runtime's workers. Every path turns its outcome into one Raspuns
 * through din_rezultat, and a caught exception becomes apel::eroare_interna, so the call is
 * resolved once.
 */
#include <array>
#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <exception>
#include <string_view>
#include <variant>

#include "comenzi/argumente.h"
#include "comenzi/comenzi.h"
#include "comenzi/corpuri.h"
#include "rulare/rulare.h"

namespace ziri::comenzi {

namespace {

using Citite = std::expected<Json, std::string>;

// What dump() would escape, or replace when it is not UTF-8.
bool text_simplu(const std::string& s) {
  // Only printable ASCII other than the quote and the backslash passes. "abc+/=" does; a tab, a
  // quote or any byte above 0x7e sends the value through dump() instead.
  for (unsigned char c : s)
    if (c < 0x20 || c > 0x7e || c == '"' || c == '\\') return false;
  return true;
}

// A body that wrote its own JSON text is passed through unchanged; its error becomes a failed
// answer carrying that text.
Raspuns din_rezultat(RezultatScris r) {
  if (!r) return {false, std::move(r.error())};
  return {true, std::move(*r)};
}

Raspuns din_rezultat(Rezultat r) {
  if (!r) return {false, std::move(r.error())};
  // A string of plain characters, a document's base64 above all, is quoted
  // in place: the text dump() writes, without a second buffer of its size.
  if (r->is_string())
    if (auto& s = r->get_ref<std::string&>(); text_simplu(s)) {
      // The string's buffer is moved out of the Json rather than copied, and the quotes are added
      // around it, so abc is answered as "abc".
      std::string text = std::move(s);
      text.insert(text.begin(), '"');
      text.push_back('"');
      return {true, std::move(text)};
    }
  // Text from the server or a file name may hold broken UTF-8: never let the
  // writer throw over it.
  return {true, r->dump(-1, ' ', false, Json::error_handler_t::replace)};
}

// Reads the arguments with `citeste` and runs the body; any exception that
// escapes a body ends this call only.
template <class F>
Raspuns ruleaza(Apel& apel, F&& corp) {
  // The Argumente constructor sits inside the try, so an exception thrown while reading the
  // arguments also ends in eroare_interna. A missing or mistyped key is instead the body's
  // unexpected result.
  try {
    Argumente a(apel.nume, apel.argumente, apel.octeti);
    return din_rezultat(corp(a));
  } catch (const std::exception& e) {
    return apel::eroare_interna(e);
  } catch (...) {
    return apel::eroare_interna();
  }
}

// Unwraps one argument or returns its error from the enclosing lambda.
#define ARG(var, expr)                                 \
  auto var##_ = (expr);                                \
  if (!var##_) return std::unexpected(var##_.error()); \
  auto var = std::move(*var##_)

// A body run on the main thread, or one run as a task of the runtime: its
// arguments are read first, and the task it gives is then awaited.
using Corp = Rezultat (*)(Argumente&, StareComuna&, rulare::Runtime&);
using CorpScris = RezultatScris (*)(Argumente&, StareComuna&, rulare::Runtime&);
using Pornire = std::expected<Sarcina, std::string>;
using CorpSarcina = Pornire (*)(Argumente&, StareComuna&, rulare::Runtime&);

// One table row: the command's name and its body in one of three forms. The form alone decides, in
// dispecer_comenzi, which thread runs it.
struct Intrare {
  std::string_view nume;
  std::variant<Corp, CorpScris, CorpSarcina> corp;
};

// None of the lambdas captures anything, so each converts to the function pointer the variant
// holds. Each one reads its keys with ARG in order and returns at the first bad key, before the
// body is called.
constexpr std::array<Intrare, 23> kComenzi{{
    {"stare_aplicatie",
     [](Argumente&, StareComuna& s, rulare::Runtime&) { return stare_aplicatie(s); }},
    {"seteaza_pin",
     [](Argumente& a, StareComuna& s, rulare::Runtime&) -> Rezultat {
       ARG(pin, a.text("pin"));
       return seteaza_pin(s, std::move(pin));
     }},
    {"descuie",
     [](Argumente& a, StareComuna& s, rulare::Runtime&) -> Rezultat {
       ARG(pin, a.text("pin"));
       return descuie(s, std::move(pin));
     }},
    {"blocheaza",
     [](Argumente&, StareComuna& s, rulare::Runtime&) -> Rezultat {
       blocheaza(s);
       // blocheaza gives back nothing, so the command answers null.
       return Json(nullptr);
     }},
    {"uita_pinul", [](Argumente&, StareComuna& s, rulare::Runtime&) { return uita_pinul(s); }},
    {"atinge",
     [](Argumente&, StareComuna& s, rulare::Runtime&) -> Rezultat {
       auto secunde = atinge(s);
       // When atinge has no seconds to report, the page gets null instead of a number.
       return secunde ? Json(*secunde) : Json(nullptr);
     }},
    {"schimba_pinul",
     [](Argumente& a, StareComuna& s, rulare::Runtime&) -> Rezultat {
       ARG(vechi, a.text("pinVechi"));
       ARG(nou, a.text("pinNou"));
       return schimba_pinul(s, std::move(vechi), std::move(nou));
     }},
    {"schimba_inactivitatea",
     [](Argumente& a, StareComuna& s, rulare::Runtime&) -> Rezultat {
       // Any unsigned value read here is passed on as is; the range limits are applied inside
       // schimba_inactivitatea.
       ARG(minute, a.fara_semn("minute"));
       return schimba_inactivitatea(s, minute);
     }},
    {"autentifica",
     [](Argumente& a, StareComuna& s, rulare::Runtime&) -> Pornire {
       ARG(server, a.text("server"));
       ARG(email, a.text("email"));
       // The password is read as a secret, so the parsed value wipes itself on whatever path the
       // task ends.
       ARG(parola, a.secret("parola"));
       return autentifica(s, std::move(server), std::move(email), std::move(parola));
     }},
    {"verifica_cod",
     [](Argumente& a, StareComuna& s, rulare::Runtime&) -> Pornire {
       ARG(server, a.text("server"));
       ARG(email, a.text("email"));
       ARG(parola, a.secret("parola"));
       ARG(cod, a.secret("cod"));
       return verifica_cod(s, std::move(server), std::move(email), std::move(parola),
                           std::move(cod));
     }},
    {"deconecteaza", [](Argumente&, StareComuna& s, rulare::Runtime&) { return deconecteaza(s); }},
    {"sincronizeaza",
     [](Argumente&, StareComuna& s, rulare::Runtime&) -> Pornire { return sincronizeaza(s); }},
    {"lista_documente",
     [](Argumente& a, StareComuna& s, rulare::Runtime&) -> RezultatScris {
       // stareFiltru may be absent; text_optional then yields an empty optional instead of an
       // error.
       ARG(filtru, a.text_optional("stareFiltru"));
       return lista_documente(s, std::move(filtru));
     }},
    {"continut_document",
     [](Argumente& a, StareComuna& s, rulare::Runtime&) -> Pornire {
       ARG(id, a.text("id"));
       return continut_document(s, std::move(id));
     }},
    {"marcheaza_acceptat",
     [](Argumente& a, StareComuna& s, rulare::Runtime&) -> Rezultat {
       ARG(id, a.text("id"));
       ARG(acceptat, a.boolean("acceptat"));
       return marcheaza_acceptat(s, std::move(id), acceptat);
     }},
    {"detecteaza_tokenuri",
     [](Argumente&, StareComuna&, rulare::Runtime& r) -> Pornire {
       return detecteaza_tokenuri(r);
     }},
    {"certificate_token",
     [](Argumente& a, StareComuna&, rulare::Runtime& r) -> Pornire {
       ARG(cale, a.text("caleDriver"));
       ARG(slot, a.fara_semn("slot"));
       ARG(pin, a.secret("pinToken"));
       return certificate_token(r, std::move(cale), slot, std::move(pin));
     }},
    {"semneaza_documente",
     [](Argumente& a, StareComuna& s, rulare::Runtime& r) -> Pornire {
       // The keys are read in this order, so when several are bad, the first of them in this list
       // names the error.
       ARG(ids, a.lista_text("ids"));
       ARG(cale, a.text("caleDriver"));
       ARG(slot, a.fara_semn("slot"));
       ARG(pin, a.secret("pinToken"));
       ARG(certificat, a.text("certificat"));
       return semneaza_documente(s, r, std::move(ids), std::move(cale), slot, std::move(pin),
                                 std::move(certificat));
     }},
    {"dosar_scanuri",
     [](Argumente&, StareComuna& s, rulare::Runtime&) { return dosar_scanuri(s); }},
    {"seteaza_dosar_scanuri",
     [](Argumente& a, StareComuna& s, rulare::Runtime&) -> Rezultat {
       ARG(cale, a.text("cale"));
       return seteaza_dosar_scanuri(s, std::move(cale));
     }},
    {"fisiere_scanuri",
     [](Argumente&, StareComuna& s, rulare::Runtime&) { return fisiere_scanuri(s); }},
    {"citeste_teanc",
     [](Argumente& a, StareComuna& s, rulare::Runtime& r) -> Pornire {
       ARG(cale, a.text("cale"));
       return citeste_teanc(s, r, std::move(cale));
     }},
    {"trimite_teanc",
     [](Argumente& a, StareComuna& s, rulare::Runtime& r) -> Pornire {
       ARG(cale, a.text("cale"));
       ARG(bucati, a.lista_bucati("bucati"));
       return trimite_teanc(s, r, std::move(cale), std::move(bucati));
     }},
}};

#undef ARG

}  // namespace

// The names in the table are distinct, so the linear scan finds at most one entry.
bool dispecer_comenzi(Apel& apel, StareComuna& stare, rulare::Runtime& rulare) {
  const Intrare* gasita = nullptr;
  for (const auto& i : kComenzi)
    if (i.nume == apel.nume) gasita = &i;
  if (gasita == nullptr) return false;

  // A body run here, whichever form its answer takes.
  auto aici = [&](auto corp) {
    // The body runs, and the call is resolved, before dispecer_comenzi returns true.
    apel.rezolva(ruleaza(apel, [&](Argumente& a) { return corp(a, stare, rulare); }));
    return true;
  };
  if (const Corp* corp = std::get_if<Corp>(&gasita->corp)) return aici(*corp);
  if (const CorpScris* corp = std::get_if<CorpScris>(&gasita->corp)) return aici(*corp);
  // The arguments are read inside the task, on a worker thread; the task
  // holds no worker while it waits.
  const CorpSarcina corp = std::get<CorpSarcina>(gasita->corp);
  // The call is moved into the task's capture; the caller's apel is no longer used after this
  // point.
  asio::co_spawn(
      rulare.lucratori(),
      [apel = std::move(apel), corp, &stare, &rulare]() mutable -> asio::awaitable<void> {
        Raspuns raspuns;
        try {
          // Parsing happens on the worker, after the move, so the parsed copy lives only within
          // this task's frame.
          Argumente a(apel.nume, apel.argumente, apel.octeti);
          Pornire pornire = corp(a, stare, rulare);
          // An if, not ?: (g++ 12 mis-destroys a co_await inside ?:).
          if (pornire) {
            // The task suspends here without holding a worker. Its result is then converted
            // exactly as a main-thread body's result would be.
            Rezultat r = co_await std::move(*pornire);
            raspuns = din_rezultat(std::move(r));
          } else {
            // An argument error found by the row's lambda is answered without any task being
            // awaited.
            raspuns = Raspuns{false, std::move(pornire.error())};
          }
        } catch (const std::exception& e) {
          raspuns = apel::eroare_interna(e);
        } catch (...) {
          raspuns = apel::eroare_interna();
        }
        // Each path reaches this single resolution: a result, an argument error or a caught
        // exception.
        apel.rezolva(std::move(raspuns));
      },
      asio::detached);
  // Returns true at once, although the answer comes later from a worker.
  return true;
}

}  // namespace ziri::comenzi
