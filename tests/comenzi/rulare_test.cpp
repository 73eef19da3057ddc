// Shutting the runtime down while a task waits: the destructor waits for the
// task, which still gets its reply and has its blocking work done.
#include "rulare/rulare.h"

#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <thread>
#include <utility>

#include "comenzi/corpuri.h"

namespace ziri::comenzi {
namespace {

using namespace std::chrono_literals;

// Whether thread `tid` of this process is asleep (blocked in a wait).
bool doarme(long tid) {
  std::ifstream f("/proc/self/task/" + std::to_string(tid) + "/stat");
  std::string linie;
  std::getline(f, linie);
  auto dupa_nume = linie.rfind(')');
  return dupa_nume != std::string::npos && dupa_nume + 2 < linie.size() &&
         linie[dupa_nume + 2] == 'S';
}

TEST(Oprire, SarcinaInAsteptareTerminaInainteCaRuntimeulSaSeInchida) {
  auto rulare = std::make_unique<rulare::Runtime>(1, 1);
  rulare::Runtime& r = *rulare;
  std::promise<std::move_only_function<void(int)>> asteapta_raspunsul;
  std::promise<std::expected<int, std::string>> raspuns;
  asio::co_spawn(
      r.lucratori(),
      [&]() -> asio::awaitable<void> {
        const int primit = co_await asteapta<int>(
            [&](auto gata) { asteapta_raspunsul.set_value(std::move(gata)); },
            [](int v) { return v; });
        auto dublu = [primit] { return primit * 2; };
        raspuns.set_value(co_await pe_blocant(r, std::move(dublu), "nu a pornit"));
      },
      asio::detached);
  auto livreaza = asteapta_raspunsul.get_future().get();

  // The runtime goes while the task waits for its reply; the reply comes once
  // the destructor is waiting, and the task then needs the blocking pool.
  std::atomic<long> fir_distrugere{0};
  std::promise<void> distrus;
  std::thread distrugere([&] {
    fir_distrugere = syscall(SYS_gettid);
    rulare.reset();
    distrus.set_value();
  });
  const auto pana_la = std::chrono::steady_clock::now() + 20s;
  while ((fir_distrugere == 0 || !doarme(fir_distrugere)) &&
         std::chrono::steady_clock::now() < pana_la)
    std::this_thread::sleep_for(1ms);
  // Called once and dropped, as every deliverer of a reply does: it holds the
  // task's executor, and with it the runtime's wait.
  std::exchange(livreaza, nullptr)(21);

  if (distrus.get_future().wait_for(30s) != std::future_status::ready) {
    // A destructor that never returns cannot be unwound: report and stop.
    ADD_FAILURE() << "the runtime's destructor did not return";
    std::fflush(stdout);
    std::_Exit(1);
  }
  distrugere.join();
  auto rezultat = raspuns.get_future();
  ASSERT_EQ(rezultat.wait_for(0s), std::future_status::ready) << "the task never ended";
  EXPECT_EQ(rezultat.get(), 42);
}

}  // namespace
}  // namespace ziri::comenzi
