/*
 * Checks the session that keeps the unlocked data key in StareComuna: how long it lives without
 * activity, which reads renew it, and what it does when one of its marked mutexes is broken. The
 * fixture moves time by hand through the clock function it hands to StareComuna. The idle limit is
 * read in minutes from minute_inactivitate at each check, so a change applies to a session already
 * open.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "seif/seif.h"

namespace ziri {
namespace {

using namespace std::chrono_literals;

struct Ceas {
  CeasMonoton::time_point acum = CeasMonoton::time_point(1000h);
};

struct Sesiune : ::testing::Test {
  Ceas ceas;
  // The lambda reads ceas.acum on every call, so advancing the test clock is seen at once.
  StareComuna stare{"/nu-se-foloseste", [this] { return ceas.acum; }};

  static CheieDate cheie(std::uint8_t b) {
    std::array<std::uint8_t, 32> o{};
    o.fill(b);
    return CheieDate(o);
  }
  void descuie(std::uint8_t b = 7) { ASSERT_TRUE(stare.retine_cheia(cheie(b))); }
  void minute(std::uint64_t m) { *stare.minute_inactivitate.blocheaza() = m; }
  // Whether a key is still held, read without the expiry rule.
  bool tine_cheie() { return stare.sesiune_locala.blocheaza()->has_value(); }
};

TEST_F(Sesiune, ExpiraAbiaDupaLimita) {
  struct Caz {
    CeasMonoton::duration trecut;
    std::optional<std::uint64_t> ramase;
  };
  // With the default 5 minutes, the remaining seconds are rounded down (1 ns gives 299). Exactly
  // 300 s is still alive with 0 left, and only past it does the key expire.
  const Caz cazuri[] = {
      {0s, 300},
      {1ns, 299},
      {1ms, 299},
      {299s, 1},
      {299s + 999999999ns, 0},
      {300s, 0},
      {300s + 1ns, std::nullopt},
      {3600s, std::nullopt},
  };
  for (const auto& c : cazuri) {
    // Keeping a key restarts the count, so each case measures from zero although ceas.acum keeps
    // growing.
    descuie();
    ceas.acum += c.trecut;
    EXPECT_EQ(stare.stare_blocare(), c.ramase) << c.trecut.count();
    EXPECT_TRUE(tine_cheie()) << "the status read forgets nothing";
    auto k = stare.cheie_activa_fara_atingere();
    EXPECT_EQ(k.has_value(), c.ramase.has_value()) << c.trecut.count();
    EXPECT_EQ(tine_cheie(), c.ramase.has_value()) << "an expired key is dropped by the check";
  }
}

TEST_F(Sesiune, CheiaActivaReinnoieste) {
  descuie();
  ceas.acum += 300s;
  // cheie_activa at the last valid instant renews the session: the full 300 s come back, and 1 ms
  // later 299 remain.
  auto k = stare.cheie_activa();
  ASSERT_TRUE(k);
  EXPECT_EQ(k->octeti()[0], 7);
  EXPECT_EQ(stare.stare_blocare(), 300u);
  ceas.acum += 1ms;
  EXPECT_EQ(stare.stare_blocare(), 299u);
  ceas.acum += 300s;
  EXPECT_FALSE(stare.cheie_activa());
  EXPECT_FALSE(tine_cheie());
}

TEST_F(Sesiune, CitireaStariiNuTineSesiuneaInViata) {
  descuie();
  // anterior holds one more than the last reading, so each second must drop the reading by exactly
  // one: after 1 s it is 299 = 301 − 2. Neither the status read nor the non-renewing check may
  // keep the key alive.
  std::optional<std::uint64_t> anterior = 301;
  int secunde = 0;
  while (stare.stare_blocare()) {
    ceas.acum += 1s;
    ++secunde;
    auto r = stare.stare_blocare();
    if (r) {
      EXPECT_EQ(*r, *anterior - 2);
    }
    anterior = r ? std::optional<std::uint64_t>(*r + 1) : std::nullopt;
    (void)stare.cheie_activa_fara_atingere();
    ASSERT_LT(secunde, 400);
  }
  EXPECT_EQ(secunde, 301);
  EXPECT_FALSE(tine_cheie());
}

TEST_F(Sesiune, MinuteleSchimbateSeAplicaSesiuniiDeschise) {
  // After 90 s a 1-minute limit has passed. Raising it to 2 minutes leaves 120 − 90 = 30 s.
  minute(120);
  descuie();
  ceas.acum += 90s;
  minute(1);
  EXPECT_FALSE(stare.stare_blocare());
  minute(2);  // not yet forgotten: raising the limit brings it back
  EXPECT_EQ(stare.stare_blocare(), 30u);
  minute(1);
  EXPECT_FALSE(stare.cheie_activa());
  minute(120);
  EXPECT_FALSE(stare.stare_blocare()) << "forgotten for good";
  minute(0);
  descuie();
  EXPECT_TRUE(stare.cheie_activa()) << "no time passed at all";
  ceas.acum += 1ns;
  EXPECT_FALSE(stare.cheie_activa());
}

TEST_F(Sesiune, InlocuireaSiUitarea) {
  descuie(1);
  auto copie = stare.cheie_activa();
  ceas.acum += 200s;
  descuie(2);
  EXPECT_EQ(stare.stare_blocare(), 300u);
  EXPECT_EQ(stare.cheie_activa()->octeti()[0], 2);
  stare.uita_cheia();
  EXPECT_FALSE(tine_cheie());
  stare.uita_cheia();
  EXPECT_FALSE(stare.cheie_activa());
  ASSERT_TRUE(copie);
  EXPECT_EQ(copie->octeti()[0], 1) << "a handed-out copy outlives the session";
}

TEST_F(Sesiune, TimeoutInSecunde) {
  struct Caz {
    std::uint64_t minute, secunde;
  };
  // The unsigned product wraps: (2^64 − 1) × 60 mod 2^64 is 2^64 − 60, which is ~0ull − 59.
  const Caz cazuri[] = {{5, 300}, {0, 0}, {120, 7200}, {~0ull, ~0ull - 59}};
  for (const auto& c : cazuri) {
    minute(c.minute);
    EXPECT_EQ(stare.secunde_inactivitate(), c.secunde) << c.minute;
  }
}

// Throws while the guard is held so the mutex is left marked as broken.
template <class T>
void strica(MutexMarcat<T>& m) {
  try {
    auto g = m.blocheaza();
    throw std::runtime_error("fault while held");
  } catch (const std::runtime_error&) {
  }
}

TEST_F(Sesiune, MutexStricat) {
  minute(10);
  strica(stare.minute_inactivitate);
  EXPECT_EQ(stare.secunde_inactivitate(), 300u);
  descuie();
  ceas.acum += 301s;
  EXPECT_FALSE(stare.stare_blocare()) << "the broken minutes fall back to 300 s";

  descuie();
  strica(stare.sesiune_locala);
  // With the session mutex broken, each call acts as if no key were held and refuses a new one,
  // while blocheaza still lets tine_cheie see the key inside.
  EXPECT_FALSE(stare.stare_blocare());
  EXPECT_FALSE(stare.cheie_activa());
  EXPECT_FALSE(stare.cheie_activa_fara_atingere());
  auto k = cheie(9);
  EXPECT_FALSE(stare.retine_cheia(std::move(k)));
  stare.uita_cheia();
  EXPECT_TRUE(tine_cheie()) << "a broken session changes nothing";
}

TEST(StareComuna, LaPornire) {
  StareComuna stare("/date");
  EXPECT_EQ(stare.dosar_date, "/date");
  EXPECT_FALSE(stare.stare_blocare());
  EXPECT_EQ(*stare.minute_inactivitate.blocheaza(), 5u);
  EXPECT_EQ(stare.secunde_inactivitate(), 300u);
}

}  // namespace
}  // namespace ziri
