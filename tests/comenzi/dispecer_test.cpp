// The bridge itself: names, argument reading, answers, tasks.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <asio/co_spawn.hpp>
#include <asio/post.hpp>
#include <asio/use_future.hpp>
#include <cstdio>
#include <filesystem>
#include <future>
#include <mutex>
#include <vector>

#include "comenzi/apel.h"
#include "comenzi/corpuri.h"
#include "rulare/rulare.h"
#include "seif/dosar_temp.h"
#include "seif/seif.h"

namespace ziri::comenzi {
namespace {

namespace fs = std::filesystem;
using teste::apeleaza;

// Each test gets a fresh state folder and its own runtime; the fixture never unlocks storage, so
// bodies that need it may fail in their own way.
struct Bridge : ::testing::Test {
  ziri::teste::DosarTemp dosar;
  StareComuna stare{dosar.cale()};
  rulare::Runtime rulare{2, 2};
};

// What reaching the body looks like from outside: any answer that is not the
// bridge's own refusal of the arguments.
constexpr const char* kCorp = "<body>";

// One argument-reading case: the command name, its payload, and the exact refusal expected, or
// kCorp when reading must succeed.
struct CazArgumente {
  const char* comanda;
  const char* argumente;  // JSON text; nullptr: a raw bytes payload
  const char* asteptat;   // the exact rejection, or kCorp
};

// Each case checks one argument type: required and optional text, u64, boolean, a list of text,
// and a list of structs. Null, wrong JSON kinds, out-of-range numbers and raw-bytes payloads are
// each refused with a fixed text naming the argument, while extra keys are ignored.
TEST_F(Bridge, ArgumentReadingByType) {
  const CazArgumente cazuri[] = {
      // text
      {"descuie", "{}",
       "invalid args `pin` for command `descuie`: command descuie missing required key pin"},
      {"descuie", R"({"pin":null})",
       "invalid args `pin` for command `descuie`: invalid type: null, expected a string"},
      {"descuie", R"({"pin":5})",
       "invalid args `pin` for command `descuie`: invalid type: integer `5`, expected a string"},
      {"descuie", R"({"pin":-1})",
       "invalid args `pin` for command `descuie`: invalid type: integer `-1`, expected a string"},
      {"descuie", R"({"pin":2.5})",
       "invalid args `pin` for command `descuie`: invalid type: floating point `2.5`, expected a "
       "string"},
      {"descuie", R"({"pin":18446744073709551615})",
       "invalid args `pin` for command `descuie`: invalid type: integer `18446744073709551615`, "
       "expected a string"},
      {"descuie", R"({"pin":true})",
       "invalid args `pin` for command `descuie`: invalid type: boolean `true`, expected a string"},
      {"descuie", R"({"pin":["1"]})",
       "invalid args `pin` for command `descuie`: invalid type: sequence, expected a string"},
      {"descuie", R"({"pin":{}})",
       "invalid args `pin` for command `descuie`: invalid type: map, expected a string"},
      {"descuie", R"({"pin":"5"})", kCorp},
      {"descuie", R"({"alt":1,"pin":"5","x":[null]})", kCorp},
      {"descuie", nullptr,
       "invalid args `pin` for command `descuie`: command descuie expected a value for key pin but "
       "the IPC call used a bytes payload"},
      // optional text
      {"lista_documente", "{}", kCorp},
      {"lista_documente", R"({"stareFiltru":null})", kCorp},
      {"lista_documente", R"({"stareFiltru":"5"})", kCorp},
      {"lista_documente", R"({"stareFiltru":5})",
       "invalid args `stareFiltru` for command `lista_documente`: invalid type: integer `5`, "
       "expected a string"},
      {"lista_documente", R"({"stareFiltru":2.5})",
       "invalid args `stareFiltru` for command `lista_documente`: invalid type: floating point "
       "`2.5`, expected a string"},
      {"lista_documente", nullptr,
       "invalid args `stareFiltru` for command `lista_documente`: command lista_documente expected "
       "a value for key stareFiltru but the IPC call used a bytes payload"},
      // unsigned integer
      {"schimba_inactivitatea", "{}",
       "invalid args `minute` for command `schimba_inactivitatea`: command schimba_inactivitatea "
       "missing required key minute"},
      {"schimba_inactivitatea", R"({"minute":null})",
       "invalid args `minute` for command `schimba_inactivitatea`: invalid type: null, expected "
       "u64"},
      {"schimba_inactivitatea", R"({"minute":-1})",
       "invalid args `minute` for command `schimba_inactivitatea`: invalid value: integer `-1`, "
       "expected u64"},
      {"schimba_inactivitatea", R"({"minute":2.5})",
       "invalid args `minute` for command `schimba_inactivitatea`: invalid type: floating point "
       "`2.5`, expected u64"},
      {"schimba_inactivitatea", R"({"minute":3.0})",
       "invalid args `minute` for command `schimba_inactivitatea`: invalid type: floating point "
       "`3.0`, expected u64"},
      {"schimba_inactivitatea", R"({"minute":"5"})",
       "invalid args `minute` for command `schimba_inactivitatea`: invalid type: string \"5\", "
       "expected u64"},
      {"schimba_inactivitatea", R"({"minute":18446744073709551615})", kCorp},
      {"schimba_inactivitatea", R"({"minute":0,"extra":"x"})", kCorp},
      {"schimba_inactivitatea", nullptr,
       "invalid args `minute` for command `schimba_inactivitatea`: command schimba_inactivitatea "
       "expected a value for key minute but the IPC call used a bytes payload"},
      // boolean
      {"marcheaza_acceptat", R"({"id":"a"})",
       "invalid args `acceptat` for command `marcheaza_acceptat`: command marcheaza_acceptat "
       "missing required key acceptat"},
      {"marcheaza_acceptat", R"({"id":"a","acceptat":null})",
       "invalid args `acceptat` for command `marcheaza_acceptat`: invalid type: null, expected a "
       "boolean"},
      {"marcheaza_acceptat", R"({"id":"a","acceptat":1})",
       "invalid args `acceptat` for command `marcheaza_acceptat`: invalid type: integer `1`, "
       "expected a boolean"},
      {"marcheaza_acceptat", R"({"id":"a","acceptat":"true"})",
       "invalid args `acceptat` for command `marcheaza_acceptat`: invalid type: string \"true\", "
       "expected a boolean"},
      {"marcheaza_acceptat", R"({"id":"a","acceptat":false})", kCorp},
      // arguments are read in table order: the first bad one is reported
      {"marcheaza_acceptat", R"({"acceptat":1})",
       "invalid args `id` for command `marcheaza_acceptat`: command marcheaza_acceptat missing "
       "required key id"},
      // list of text (a task)
      {"semneaza_documente", R"({"caleDriver":"d","slot":0,"pinToken":"1","certificat":"c"})",
       "invalid args `ids` for command `semneaza_documente`: command semneaza_documente missing "
       "required key ids"},
      {"semneaza_documente", R"({"ids":null})",
       "invalid args `ids` for command `semneaza_documente`: invalid type: null, expected a "
       "sequence"},
      {"semneaza_documente", R"({"ids":"a"})",
       "invalid args `ids` for command `semneaza_documente`: invalid type: string \"a\", expected "
       "a sequence"},
      {"semneaza_documente",
       R"({"ids":["a",5,"b"],"caleDriver":"d","slot":0,"pinToken":"1","certificat":"c"})",
       "invalid args `ids` for command `semneaza_documente`: invalid type: integer `5`, expected a "
       "string"},
      {"semneaza_documente",
       R"({"ids":[],"caleDriver":"d","slot":-1,"pinToken":"1","certificat":"c"})",
       "invalid args `slot` for command `semneaza_documente`: invalid value: integer `-1`, "
       "expected u64"},
      {"semneaza_documente", nullptr,
       "invalid args `ids` for command `semneaza_documente`: command semneaza_documente expected a "
       "value for key ids but the IPC call used a bytes payload"},
      // list of pieces to send (a task)
      {"trimite_teanc", R"({"cale":"x"})",
       "invalid args `bucati` for command `trimite_teanc`: command trimite_teanc missing required "
       "key bucati"},
      {"trimite_teanc", R"({"cale":"x","bucati":{}})",
       "invalid args `bucati` for command `trimite_teanc`: invalid type: map, expected a sequence"},
      {"trimite_teanc", R"({"cale":"x","bucati":[5]})",
       "invalid args `bucati` for command `trimite_teanc`: invalid type: integer `5`, expected "
       "struct BucataDeTrimis"},
      {"trimite_teanc", R"({"cale":"x","bucati":[{"tip":"A","id":"b"}]})",
       "invalid args `bucati` for command `trimite_teanc`: missing field `pagini`"},
      {"trimite_teanc", R"({"cale":"x","bucati":[{"tip":"A","id":"b","pagini":[4294967296]}]})",
       "invalid args `bucati` for command `trimite_teanc`: invalid value: integer `4294967296`, "
       "expected u32"},
      // a command without arguments reads no key, so raw bytes do no harm
      {"stare_aplicatie", nullptr, kCorp},
      {"blocheaza", nullptr, kCorp},
  };
  for (const auto& c : cazuri) {
    SCOPED_TRACE(std::string(c.comanda) + " " + (c.argumente ? c.argumente : "<bytes>"));
    // A null `argumente` sends two arbitrary bytes flagged as a raw payload instead of JSON text.
    auto r = apeleaza(stare, rulare, c.comanda, c.argumente ? c.argumente : "\x01\x02",
                      c.argumente == nullptr);
    // For kCorp the body may still fail for its own reasons, such as storage being locked; only
    // the bridge's "invalid args" refusal counts as a failure here.
    if (std::string_view(c.asteptat) == kCorp) {
      EXPECT_FALSE(!r.reusit && r.text.starts_with("invalid args")) << r.text;
    } else {
      EXPECT_FALSE(r.reusit);
      EXPECT_EQ(r.text, c.asteptat);
    }
  }
}

// Arguments nested deeper than 64 levels are refused while they are read,
// wherever the depth hides; a million levels must not take the program down.
TEST_F(Bridge, DeeplyNestedArgumentsAreRefused) {
  // adanc(k) is k opening brackets followed by k closing ones, so its nesting depth is k.
  auto adanc = [](std::size_t k) { return std::string(k, '[') + std::string(k, ']'); };
  struct Caz {
    const char* comanda;
    const char* cheie;     // the first key the command reads
    std::size_t adancime;  // of the whole argument object
    bool sub_cheie_necunoscuta;
    bool refuzat;
  };
  // Depths 63 and 64 pass and 65 is refused, so 64 is the largest allowed. The refusal names the
  // command's first key even when the deep value sits under the unknown key "x".
  const Caz cazuri[] = {
      {"descuie", "pin", 63, true, false},
      {"descuie", "pin", 64, true, false},
      {"descuie", "pin", 65, true, true},
      {"descuie", "pin", 1'000'000, true, true},
      {"descuie", "pin", 64, false, false},
      {"descuie", "pin", 1'000'000, false, true},
      {"semneaza_documente", "ids", 1'000'000, true, true},  // read on a worker thread
  };
  for (const auto& c : cazuri) {
    SCOPED_TRACE(fmt::format("{} {} {}", c.comanda, c.adancime, c.sub_cheie_necunoscuta));
    std::string cheie = c.cheie;
    // The object's own braces add one level, so adanc(adancime - 1) makes the whole text exactly
    // `adancime` deep. For example, 65 gives 64 brackets plus the object. With
    // sub_cheie_necunoscuta the pin is valid and the depth hides under "x"; otherwise the nested
    // value is the pin itself.
    std::string text = c.sub_cheie_necunoscuta
                           ? "{\"" + cheie + "\":\"1234\",\"x\":" + adanc(c.adancime - 1) + "}"
                           : "{\"" + cheie + "\":" + adanc(c.adancime - 1) + "}";
    auto r = apeleaza(stare, rulare, c.comanda, text);
    if (c.refuzat) {
      EXPECT_FALSE(r.reusit);
      EXPECT_EQ(r.text, fmt::format("invalid args `{}` for command `{}`: recursion limit exceeded",
                                    cheie, c.comanda));
    } else if (c.sub_cheie_necunoscuta) {
      EXPECT_FALSE(!r.reusit && r.text.starts_with("invalid args")) << r.text;
    } else {
      // Allowed depth directly in `pin` gets past the depth check and then fails the type check as
      // a sequence.
      EXPECT_EQ(
          r.text,
          "invalid args `pin` for command `descuie`: invalid type: sequence, expected a string");
    }
  }
}

TEST_F(Bridge, NamesMatchExactly) {
  for (const char* nume : {"Descuie", "descuie ", " descuie", "DESCUIE", "", "stare_aplicatie\n",
                           "plugin:dialog|open"}) {
    std::string argumente = "{}";
    // The answer callback fails the test if it is ever invoked, so a rejected name must get no
    // answer at all from dispecer_comenzi.
    Apel apel{nume, argumente, false, [](Raspuns) { FAIL() << "an unknown name was answered"; }};
    // Matching is exact: case, surrounding spaces, a trailing newline, the empty name and a
    // plugin-style name are all unknown.
    EXPECT_FALSE(dispecer_comenzi(apel, stare, rulare)) << nume;
    EXPECT_EQ(apel::text_comanda_necunoscuta(nume), fmt::format("Command {} not found", nume));
  }
}

TEST_F(Bridge, ArgumentsHoldingSecretsAreWipedFromTheCall) {
  // The callback ignores the answer; only the state of `apel` after dispatch is checked.
  Apel apel{"descuie", R"({"pin":"123456"})", false, [](Raspuns) {}};
  ASSERT_TRUE(dispecer_comenzi(apel, stare, rulare));
  // dispecer_comenzi takes the call by reference and must leave no copy of the PIN text in
  // `argumente` once it has read it.
  EXPECT_EQ(apel.argumente.find("123456"), std::string::npos);
}

// A task's value, awaited on the runtime's workers.
template <class T>
T asteptat(rulare::Runtime& r, asio::awaitable<T> sarcina) {
  // Blocks the calling thread until the coroutine finishes on the runtime's workers; use_future
  // makes get() rethrow any exception the task lets escape.
  return asio::co_spawn(r.lucratori(), std::move(sarcina), asio::use_future).get();
}

// pe_blocant turns a thrown exception into an error carrying only the given fixed text ("x" is
// never seen), and a normal return into the value itself.
TEST_F(Bridge, BlockingWorkThatFailsAnswersItsFixedText) {
  const char* texte[] = {"detectarea tokenurilor nu a putut porni",
                         "citirea certificatelor nu a putut porni", "semnarea nu a putut porni",
                         "Citirea teancului nu a putut porni.", "Tăierea nu a putut porni."};
  for (const char* text : texte) {
    auto aruncata =
        asteptat(rulare, pe_blocant(
                             rulare, []() -> int { throw std::runtime_error("x"); }, text));
    ASSERT_FALSE(aruncata.has_value());
    EXPECT_EQ(aruncata.error(), text);
  }
  auto reusita = asteptat(rulare, pe_blocant(
                                      rulare, [] { return 7; }, texte[0]));
  EXPECT_EQ(reusita, 7);

  // After refuza_blocante the work is never run, and the same fixed text comes back as the error.
  rulare::Runtime refuzat{1, 1};
  refuzat.refuza_blocante();
  auto nepornita = asteptat(refuzat, pe_blocant(
                                         refuzat, [] { return 7; }, texte[1]));
  ASSERT_FALSE(nepornita.has_value());
  EXPECT_EQ(nepornita.error(), texte[1]);
}

TEST_F(Bridge, CommandsWhoseBlockingWorkNeverRunsAnswerTheirFixedText) {
  rulare::Runtime refuzat{2, 1};
  refuzat.refuza_blocante();
  // seteaza_pin still succeeds on a runtime that refuses blocking work, which unlocks storage so
  // later commands get past the lock check.
  ASSERT_TRUE(apeleaza(stare, refuzat, "seteaza_pin", R"({"pin":"1234"})").reusit);
  // A real PDF file is written so that reading the batch cannot fail for lack of the file, leaving
  // the refusal as the only cause.
  const auto teanc = dosar.cale() / "teanc.pdf";
  std::FILE* f = std::fopen(teanc.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fputs("%PDF-1.4\n", f);
  std::fclose(f);

  // The driver path does not exist, but that does not matter: the blocking work that would load it
  // never runs.
  const CazArgumente cazuri[] = {
      {"detecteaza_tokenuri", "{}", "detectarea tokenurilor nu a putut porni"},
      {"certificate_token", R"({"caleDriver":"/nu/exista.so","slot":0,"pinToken":"1"})",
       "citirea certificatelor nu a putut porni"},
  };
  for (const auto& c : cazuri) {
    auto r = apeleaza(stare, refuzat, c.comanda, c.argumente);
    EXPECT_FALSE(r.reusit) << c.comanda;
    EXPECT_EQ(r.text, c.asteptat) << c.comanda;
  }
  auto citire =
      apeleaza(stare, refuzat, "citeste_teanc", nlohmann::json{{"cale", teanc.string()}}.dump());
  EXPECT_FALSE(citire.reusit);
  EXPECT_EQ(citire.text, "Citirea teancului nu a putut porni.");
}

TEST_F(Bridge, TaskMayAnswerAfterALaterMainThreadCall) {
  // A single worker, which the next step occupies so the task cannot finish until released.
  rulare::Runtime unul{1, 1};
  std::promise<void> elibereaza;
  auto eliberat = elibereaza.get_future().share();
  asio::post(unul.lucratori(), [eliberat] { eliberat.wait(); });  // keeps the one worker busy

  std::mutex m;
  std::vector<std::string> ordine;
  std::promise<void> sarcina_gata;
  // `ordine` is shared by callbacks on different threads, so it is guarded by `m`.
  Apel sarcina{"detecteaza_tokenuri", "{}", false, [&](Raspuns) {
                 std::lock_guard l(m);
                 ordine.push_back("detecteaza_tokenuri");
                 sarcina_gata.set_value();
               }};
  // Dispatch returns true at once for a task, although its answer is still pending.
  ASSERT_TRUE(dispecer_comenzi(sarcina, stare, unul));

  Apel principal{"blocheaza", "{}", false, [&](Raspuns r) {
                   EXPECT_TRUE(r.reusit);
                   EXPECT_EQ(r.text, "null");
                   std::lock_guard l(m);
                   ordine.push_back("blocheaza");
                 }};
  // blocheaza is answered synchronously inside dispecer_comenzi, even while an earlier task waits.
  ASSERT_TRUE(dispecer_comenzi(principal, stare, unul));
  {
    std::lock_guard l(m);
    ASSERT_EQ(ordine, std::vector<std::string>{"blocheaza"});  // answered before returning
  }
  // Freeing the worker lets the task finish; waiting on sarcina_gata orders its push before the
  // unlocked read below.
  elibereaza.set_value();
  sarcina_gata.get_future().wait();
  EXPECT_EQ(ordine, (std::vector<std::string>{"blocheaza", "detecteaza_tokenuri"}));
}

TEST_F(Bridge, LockedAnswersAreNullNotErrors) {
  // Without any unlock, both commands succeed with the JSON text "null" rather than a locked
  // error.
  for (const char* comanda : {"blocheaza", "atinge"}) {
    auto r = apeleaza(stare, rulare, comanda);
    EXPECT_TRUE(r.reusit) << comanda;
    EXPECT_EQ(r.text, "null") << comanda;
  }
}

}  // namespace
}  // namespace ziri::comenzi
