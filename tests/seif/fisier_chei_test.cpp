#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <random>
#include <thread>

#include "dosar_temp.h"
#include "seif/seif.h"

namespace ziri::seif {
namespace {

const char* kSare = "c2FyZS1kZS10ZXN0LTE2Yg==";
const char* kNonce = "oKGio6Slpqeoqaqr";
const char* kCheie = "uWPWzbM5a2fHdrEVIrQGMBR6RT4h1jDFX75JdpndvTV3WMObka/jp8ZyzD8A1bM2";

FisierChei exemplu(std::uint32_t incercari = 3) {
  return FisierChei{1, kSare, kNonce, kCheie, incercari};
}

std::string citeste_tot(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(FisierChei, OcteteleScrise) {
  teste::DosarTemp dosar;
  auto sub = dosar.cale() / "nou" / "date";  // missing folders are created
  ASSERT_TRUE(FisierChei::scrie(sub, exemplu()));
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
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(sub), {}), 1);
}

TEST(FisierChei, ScriereaEsuataDaTextulSistemului) {
  teste::DosarTemp dosar;
  std::filesystem::create_directory(dosar.cale() / "chei.json");
  auto r = FisierChei::scrie(dosar.cale(), exemplu());
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text(), "Is a directory");
  EXPECT_FALSE(FisierChei::citeste(dosar.cale()));
}

TEST(FisierChei, Cititorul) {
  const std::string v = "\"versiune\": 1", sa = "\"sare\": \"S\"", n = "\"nonce\": \"N\"",
                    c = "\"cheie_invelita\": \"C\"", i = "\"incercari_gresite\": 0";
  auto ob = [](std::initializer_list<std::string> m) {
    std::string t = "{";
    for (const auto& x : m) t += (t.size() > 1 ? "," : "") + x;
    return t + "}";
  };
  auto adanc = [](int k) { return std::string(k, '[') + std::string(k, ']'); };
  struct Caz {
    const char* ce;
    std::string text;
    bool citit;
    unsigned versiune = 1;
    std::uint32_t incercari = 0;
  };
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
  std::mt19937 aleator(12345);
  std::uint32_t ultimul = 0;
  for (int runda = 0; runda < 40; ++runda) {
    pid_t copil = ::fork();
    ASSERT_GE(copil, 0);
    if (copil == 0) {
      for (std::uint32_t k = ultimul + 1;; ++k)
        if (!FisierChei::scrie(dosar.cale(), exemplu(k))) ::_exit(2);
    }
    std::this_thread::sleep_for(std::chrono::microseconds(200 + aleator() % 20000));
    ::kill(copil, SIGKILL);
    int stare = 0;
    ::waitpid(copil, &stare, 0);
    ASSERT_TRUE(WIFSIGNALED(stare)) << "the writer failed on its own";
    auto f = FisierChei::citeste(dosar.cale());
    ASSERT_TRUE(f) << "round " << runda << ": " << citeste_tot(dosar.cale() / "chei.json");
    EXPECT_GE(f->incercari_gresite, ultimul);
    ultimul = f->incercari_gresite;
  }
  EXPECT_GT(ultimul, 0u);
}

}  // namespace
}  // namespace ziri::seif
