#pragma once
// The asynchronous task runtime: worker threads for the commands that run as
// tasks, and a separate pool for blocking work (token, PDF, stack decoding),
// so that long device or CPU work never starves the tasks that wait on it.
// A task waits by suspending (a coroutine on the workers' executor), never by
// holding a worker.

#include <asio/thread_pool.hpp>
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

namespace ziri::rulare {

class Runtime {
 public:
  using Executor = asio::thread_pool::executor_type;

  // 0 means: as many threads as the machine has cores (at least 2).
  explicit Runtime(std::size_t lucratori = 0, std::size_t blocante = 0);
  ~Runtime();  // waits for every started task, suspended ones included
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  // From now on blocking work is dropped unrun: its completion gets nothing
  // at once. For shutdown, and for tests of that path.
  void refuza_blocante();

  // Where the tasks' coroutines run.
  Executor lucratori();

  // Runs f on the blocking pool and hands its value to `gata`, on the
  // blocking thread; nothing when f threw or never ran.
  template <class F, class G>
  void blocant(F f, G gata) {
    using R = std::invoke_result_t<F>;
    auto stare = std::make_shared<std::pair<F, G>>(std::move(f), std::move(gata));
    auto sarcina = [stare] {
      std::optional<R> rezultat;
      try {
        rezultat.emplace(stare->first());
      } catch (...) {
      }
      std::move(stare->second)(std::move(rezultat));
    };
    if (!porneste_blocant(std::move(sarcina))) std::move(stare->second)(std::optional<R>());
  }

 private:
  bool porneste_blocant(std::function<void()> sarcina);
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace ziri::rulare
