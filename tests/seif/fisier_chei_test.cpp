/*
 * Exercises the key record kept as chei.json in a folder: scrie writes it through a temporary file
 * and a rename, citeste reads it from the folder, and din_text parses its JSON text. The tests pin
 * the exact bytes written, check that failed or killed writes leave the earlier record and no
 * leftovers, and check that the next read or write removes a temporary file left by a killed
 * write. Child processes are forked to cut writes short or kill them, and folder contents are
 * compared before and after.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <thread>

#include "dosar_temp.h"
#include "seif/seif.h"
#include "ucidere.h"

namespace ziri::seif {
namespace {

const char* kSare = "c2FyZS1kZS10ZXN0LTE2Yg==";
const char* kNonce = "oKGio6Slpqeoqaqr";
const char* kCheie = "uWPWzbM5a2fHdrEVIrQGMBR6RT4h1jDFX75JdpndvTV3WMObka/jp8ZyzD8A1bM2";

// Only the wrong-attempt counter varies, so tests tell records apart by it.
FisierChei exemplu(std::uint32_t incercari = 3) {
  return FisierChei{1, kSare, kNonce, kCheie, incercari};
}

// A missing file yields an empty string, since the stream then produces no characters.
std::string citeste_tot(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(FisierChei, OcteteleScrise) {
  teste::DosarTemp dosar;
  auto sub = dosar.cale() / "nou" / "date";  // missing folders are created
  ASSERT_TRUE(FisierChei::scrie(sub, exemplu()));
  // The expected text fixes the layout: two-space indent, this key order, and no newline after the
  // closing brace.
  EXPECT_EQ(citeste_tot(sub / "chei.json"),
            "{\n"
            "  \"versiune\": 1,\n"
            "  \"sare\": \"c2FyZS1kZS10ZXN0LTE2Yg==\",\n"
            "  \"nonce\": \"oKGio6Slpqeoqaqr\",\n"
            "  \"cheie_invelita\": "
            "\"uWPWzbM5a2fHdrEVIrQGMBR6RT4h1jDFX75JdpndvTV3WMObka/jp8ZyzD8A1bM2\",\n"
            "  \"incercari_gresite\": 3\n"
            "}");
  auto citit = FisierChei::citeste(sub);
  ASSERT_TRUE(citit);
  EXPECT_EQ(citit->incercari_gresite, 3u);
  EXPECT_EQ(citit->cheie_invelita, kCheie);
  // Rewriting replaces the content and leaves no temporary file behind.
  ASSERT_TRUE(FisierChei::scrie(sub, exemplu(4)));
  EXPECT_EQ(FisierChei::citeste(sub)->incercari_gresite, 4u);
  // A single entry left after the rewrite means the temporary file was renamed into place, not
  // left beside it.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(sub), {}), 1);
}

// Every entry of a folder with its content ("/" for a folder, "->" and the
// target for a link).
std::map<std::string, std::string> continutul(const std::filesystem::path& dosar) {
  std::map<std::string, std::string> m;
  for (const auto& e : std::filesystem::directory_iterator(dosar)) {
    auto nume = e.path().filename().string();
    // Links are tested first because is_directory follows them and would report a link to a folder
    // as "/".
    if (e.is_symlink())
      m[nume] = "->" + std::filesystem::read_symlink(e.path()).string();
    else if (e.is_directory())
      m[nume] = "/";
    else
      m[nume] = citeste_tot(e.path());
  }
  return m;
}

// A write that fails reports the system's text and leaves the folder as it
// was: no temporary file stays behind, whichever step failed.
TEST(FisierChei, ScriereaEsuataDaTextulSistemului) {
  using Scriere = std::function<std::expected<void, EroareSeif>(const std::filesystem::path&)>;
  auto direct = [](const std::filesystem::path& d) { return FisierChei::scrie(d, exemplu()); };
  // The write itself cut short: the file size limit, in a child of its own.
  // The child sends back the error's text, empty for a success.
  auto cu_limita = [](const std::filesystem::path& d) -> std::expected<void, EroareSeif> {
    // The parent closes its write end so read reaches end of file once the child exits.
    int teava[2];
    if (::pipe(teava) != 0) throw std::runtime_error("pipe");
    pid_t copil = ::fork();
    if (copil == 0) {
      ::close(teava[0]);
      ::signal(SIGXFSZ, SIG_IGN);
      rlimit limita{16, 16};
      ::setrlimit(RLIMIT_FSIZE, &limita);
      auto r = FisierChei::scrie(d, exemplu());
      std::string text = r ? "" : r.error().text();
      ::_exit(::write(teava[1], text.data(), text.size()) < 0 ? 1 : 0);
    }
    ::close(teava[1]);
    std::string text;
    char buf[256];
    for (ssize_t n; (n = ::read(teava[0], buf, sizeof buf)) > 0;) text.append(buf, n);
    ::close(teava[0]);
    int stare = 0;
    ::waitpid(copil, &stare, 0);
    // A crashed child throws, so it cannot pass for a write error.
    if (!WIFEXITED(stare) || WEXITSTATUS(stare) != 0) throw std::runtime_error("the child failed");
    if (text.empty()) return {};
    return std::unexpected(EroareSeif{ScriereFisier{text}});
  };
  struct Caz {
    const char* ce;
    std::function<void(const std::filesystem::path&)> pregateste;
    Scriere scrie;
    std::string text;
    bool citit;
  };
  // A folder named chei.json blocks both writing and reading; the cut-short write must leave the
  // earlier record with counter 6 readable.
  const Caz cazuri[] = {
      {"a folder in the file's place",
       [](const auto& d) { std::filesystem::create_directory(d / "chei.json"); }, direct,
       "Is a directory", false},
      {"a full folder in the file's place",
       [](const auto& d) { std::filesystem::create_directories(d / "chei.json" / "plin"); }, direct,
       "Is a directory", false},
      {"the write cut short", [](const auto& d) { ASSERT_TRUE(FisierChei::scrie(d, exemplu(6))); },
       cu_limita, "File too large", true},
  };
  for (const auto& c : cazuri) {
    teste::DosarTemp dosar;
    std::ofstream(dosar.cale() / "alt.txt") << "ramane";
    c.pregateste(dosar.cale());
    // Comparing full contents catches both a stray temporary file and a changed chei.json.
    auto inainte = continutul(dosar.cale());
    auto r = c.scrie(dosar.cale());
    ASSERT_FALSE(r) << c.ce;
    EXPECT_EQ(r.error().text(), c.text) << c.ce;
    EXPECT_EQ(continutul(dosar.cale()), inainte) << c.ce;
    EXPECT_EQ(FisierChei::citeste(dosar.cale()).has_value(), c.citit) << c.ce;
  }
}

// A write killed after its temporary file holds the new record, before the
// rename: the record never took effect, and the next read or write removes
// it. Nothing else goes, however alike its name.
TEST(FisierChei, ResturileScrierilorUciseDispar) {
  // Per this table, only chei.json, a dot and exactly six ASCII letters or digits is removed;
  // other lengths, characters, case, separators or prefixes stay.
  const struct {
    const char* nume;
    bool ramane;
  } puse[] = {
      {"chei.json.a1B2c3", false},      {"chei.json.000000", false}, {"chei.json.ZZZZZZ", false},
      {"chei.json.abcde", true},        {"chei.json.abcdefg", true}, {"chei.json.abc-ef", true},
      {"chei.json.abcd\xc8\x99", true},  // six bytes, not all ASCII
      {"chei.jsonXabcdef", true},       {"CHEI.JSON.abcdef", true},  {"chei.json.bak", true},
      {"x.chei.json.abcdef", true},
  };
  struct Operatie {
    const char* ce;
    std::function<bool(const std::filesystem::path&)> ruleaza;
    std::uint32_t incercari;  // the record in force afterwards
  };
  const Operatie operatii[] = {
      {"read", [](const auto& d) { return FisierChei::citeste(d).has_value(); }, 0},
      {"write", [](const auto& d) { return FisierChei::scrie(d, exemplu(9)).has_value(); }, 9},
  };
  for (const auto& op : operatii) {
    teste::DosarTemp dosar;
    const auto& d = dosar.cale();
    ASSERT_TRUE(FisierChei::scrie(d, exemplu(0)));
    auto sfarsit =
        teste::ucide_dupa_apel([&] { (void)FisierChei::scrie(d, exemplu(5)); }, {SYS_fsync}, 1);
    ASSERT_EQ(sfarsit, teste::Sfarsit::Ucis) << op.ce;
    auto lasate = continutul(d);
    // Exactly one entry besides chei.json, holding the counter-5 record, confirms the kill left a
    // finished but unrenamed file.
    ASSERT_EQ(lasate.size(), 2u) << op.ce << ": the killed write left no temporary file";
    lasate.erase("chei.json");
    EXPECT_TRUE(lasate.begin()->first.starts_with("chei.json.")) << op.ce;
    EXPECT_EQ(lasate.begin()->second, exemplu(5).serializeaza()) << op.ce;

    // A folder and a symlink with matching names must survive as well, and so must the link's
    // target.
    std::set<std::string> raman = {"chei.json", "tinta.txt", "chei.json.Dosar1",
                                   "chei.json.Legat1"};
    for (const auto& p : puse) {
      std::ofstream(d / p.nume) << "pus";
      if (p.ramane) raman.insert(p.nume);
    }
    std::ofstream(d / "tinta.txt") << "tinta";
    std::filesystem::create_directories(d / "chei.json.Dosar1" / "plin");
    std::filesystem::create_symlink(d / "tinta.txt", d / "chei.json.Legat1");

    // Neither operation lets the leftover take effect: afterwards the counter is 0 after a read
    // and 9 after a write, never 5.
    ASSERT_TRUE(op.ruleaza(d)) << op.ce;
    std::set<std::string> gasite;
    for (const auto& [nume, _] : continutul(d)) gasite.insert(nume);
    EXPECT_EQ(gasite, raman) << op.ce;
    // continutul lists only the top level, so this checks the matching folder was not emptied.
    EXPECT_TRUE(std::filesystem::exists(d / "chei.json.Dosar1" / "plin")) << op.ce;
    auto f = FisierChei::din_text(citeste_tot(d / "chei.json"));
    ASSERT_TRUE(f) << op.ce;
    EXPECT_EQ(f->incercari_gresite, op.incercari) << op.ce;
  }
}

TEST(FisierChei, Cititorul) {
  const std::string v = "\"versiune\": 1", sa = "\"sare\": \"S\"", n = "\"nonce\": \"N\"",
                    c = "\"cheie_invelita\": \"C\"", i = "\"incercari_gresite\": 0";
  auto ob = [](std::initializer_list<std::string> m) {
    std::string t = "{";
    // Members are joined with commas and no spaces.
    for (const auto& x : m) t += (t.size() > 1 ? "," : "") + x;
    return t + "}";
  };
  // Inside the object's value, k nested arrays give k + 1 levels, so adanc(63) is the 64-level
  // case.
  auto adanc = [](int k) { return std::string(k, '[') + std::string(k, ']'); };
  struct Caz {
    const char* ce;
    std::string text;
    bool citit;
    unsigned versiune = 1;
    std::uint32_t incercari = 0;
  };
  // Accepted: any key order, unknown keys of any shape even repeated, surrounding whitespace, and
  // a five-value array form. Rejected: repeated known keys, missing or mistyped fields, fractional
  // or out-of-range numbers, trailing content, more than 64 levels, invalid UTF-8 and a byte-order
  // mark.
  const Caz cazuri[] = {
      {"written order", ob({v, sa, n, c, i}), true},
      {"other order", ob({i, c, n, sa, v}), true},
      {"extra key with an object", ob({v, "\"x\": {\"a\": [1, {\"b\": null}]}", sa, n, c, i}),
       true},
      {"extra key with an array", ob({v, sa, "\"y\": [true, \"z\"]", n, c, i}), true},
      {"extra key twice", ob({"\"x\": 1", v, sa, n, c, i, "\"x\": 2"}), true},
      {"white space around", " \t\r\n" + ob({v, sa, n, c, i}) + "\n\t \r", true},
      {"versiune 2", ob({"\"versiune\": 2", sa, n, c, i}), true, 2},
      {"versiune 0", ob({"\"versiune\": 0", sa, n, c, i}), true, 0},
      {"counter at its maximum", ob({v, sa, n, c, "\"incercari_gresite\": 4294967295"}), true, 1,
       4294967295u},
      {"array form", "[1, \"S\", \"N\", \"C\", 0]", true},
      {"63 levels deep", ob({v, sa, n, c, i, "\"x\": " + adanc(62)}), true},
      {"64 levels deep", ob({v, sa, n, c, i, "\"x\": " + adanc(63)}), true},
      {"versiune 256", ob({"\"versiune\": 256", sa, n, c, i}), false},
      {"versiune -1", ob({"\"versiune\": -1", sa, n, c, i}), false},
      {"versiune 1.5", ob({"\"versiune\": 1.5", sa, n, c, i}), false},
      {"versiune 1.0", ob({"\"versiune\": 1.0", sa, n, c, i}), false},
      {"counter above 32 bits", ob({v, sa, n, c, "\"incercari_gresite\": 4294967296"}), false},
      {"counter as a string", ob({v, sa, n, c, "\"incercari_gresite\": \"0\""}), false},
      {"sare twice", ob({v, sa, n, c, i, sa}), false},
      {"counter missing", ob({v, sa, n, c}), false},
      {"sare as a number", ob({v, "\"sare\": 5", n, c, i}), false},
      {"sare as null", ob({v, "\"sare\": null", n, c, i}), false},
      {"nonce as an object", ob({v, sa, "\"nonce\": {}", c, i}), false},
      {"text after the object", ob({v, sa, n, c, i}) + " x", false},
      {"a second object", ob({v, sa, n, c, i}) + "{}", false},
      {"array of four", "[1, \"S\", \"N\", \"C\"]", false},
      {"array of six", "[1, \"S\", \"N\", \"C\", 0, 0]", false},
      {"array with a wrong type", "[1, \"S\", \"N\", 3, 0]", false},
      {"65 levels deep", ob({v, sa, n, c, i, "\"x\": " + adanc(64)}), false},
      {"a million levels deep", ob({v, sa, n, c, i, "\"x\": " + adanc(999'999)}), false},
      {"not UTF-8", ob({v, "\"sare\": \"\xff\"", n, c, i}), false},
      {"byte order mark", "\xEF\xBB\xBF" + ob({v, sa, n, c, i}), false},
      {"empty", "", false},
      {"a string", "\"S\"", false},
      {"truncated", ob({v, sa, n, c, i}).substr(0, 40), false},
  };
  // Every accepted case carries S, N and C, so only version and counter vary.
  for (const auto& k : cazuri) {
    auto f = FisierChei::din_text(k.text);
    ASSERT_EQ(f.has_value(), k.citit) << k.ce;
    if (!f) continue;
    EXPECT_EQ(f->versiune, k.versiune) << k.ce;
    EXPECT_EQ(f->incercari_gresite, k.incercari) << k.ce;
    EXPECT_EQ(f->sare, "S") << k.ce;
    EXPECT_EQ(f->nonce, "N") << k.ce;
    EXPECT_EQ(f->cheie_invelita, "C") << k.ce;
  }
  auto escape = FisierChei::din_text(ob({v, "\"sare\": \"\\u0041B\\/\"", n, c, i}));
  ASSERT_TRUE(escape);
  EXPECT_EQ(escape->sare, "AB/");
}

TEST(FisierChei, LipsaSauIlizibil) {
  teste::DosarTemp dosar;
  EXPECT_FALSE(FisierChei::citeste(dosar.cale()));
  EXPECT_FALSE(FisierChei::citeste(dosar.cale() / "nu-exista"));
}

// A writer killed at random moments while it rewrites the counter must
// always leave a key file that reads back.
TEST(FisierChei, UcidereaInTimpulScrierii) {
  teste::DosarTemp dosar;
  ASSERT_TRUE(FisierChei::scrie(dosar.cale(), exemplu(0)));
  // A fixed seed repeats the same kill delays on every run.
  std::mt19937 aleator(12345);
  std::uint32_t ultimul = 0;
  for (int runda = 0; runda < 40; ++runda) {
    pid_t copil = ::fork();
    ASSERT_GE(copil, 0);
    if (copil == 0) {
      // Counters start above the last one read; a failed write exits with status 2, which the
      // WIFSIGNALED check reports.
      for (std::uint32_t k = ultimul + 1;; ++k)
        if (!FisierChei::scrie(dosar.cale(), exemplu(k))) ::_exit(2);
    }
    // Each delay lies between 200 µs and just over 20 ms.
    std::this_thread::sleep_for(std::chrono::microseconds(200 + aleator() % 20000));
    ::kill(copil, SIGKILL);
    int stare = 0;
    ::waitpid(copil, &stare, 0);
    ASSERT_TRUE(WIFSIGNALED(stare)) << "the writer failed on its own";
    auto f = FisierChei::citeste(dosar.cale());
    ASSERT_TRUE(f) << "round " << runda << ": " << citeste_tot(dosar.cale() / "chei.json");
    // The counter never goes back, since the child writes only larger values and a killed write
    // either fully took effect or not at all.
    EXPECT_GE(f->incercari_gresite, ultimul);
    ultimul = f->incercari_gresite;
    // One entry left means the read removed any temporary file the killed write left.
    EXPECT_EQ(continutul(dosar.cale()).size(), 1u) << "round " << runda << ": a leftover stayed";
  }
  // At least one round must have completed a rewrite, or no rename was ever exercised.
  EXPECT_GT(ultimul, 0u);
}

}  // namespace
}  // namespace ziri::seif
