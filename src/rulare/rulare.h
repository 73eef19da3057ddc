#pragma once
// The asynchronous task runtime: worker threads for the commands that run as
// tasks, and a separate pool for blocking work (token, PDF, stack decoding),
// so that long device or CPU work never starves the tasks that wait on it.

#include <cstddef>
#include <functional>
#include <future>
#include <memory>
#include <type_traits>

namespace ziri::rulare {

class Runtime {
 public:
  // 0 means: as many threads as the machine has cores (at least 2).
  explicit Runtime(std::size_t lucratori = 0, std::size_t blocante = 0);
  ~Runtime();  // waits for every started task
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  // From now on blocking work is dropped unrun: its future reports a broken
  // promise at once. For shutdown, and for tests of that path.
  void refuza_blocante();

  // Starts a task on a worker thread; nothing waits for it.
  void porneste(std::function<void()> sarcina);

  // Runs f on the blocking pool. The future rethrows what f threw, and
  // throws std::future_error (broken promise) when f never ran.
  template <class F>
  auto blocant(F f) -> std::future<std::invoke_result_t<F>> {
    using R = std::invoke_result_t<F>;
    auto sarcina = std::make_shared<std::packaged_task<R()>>(std::move(f));
    auto viitor = sarcina->get_future();
    porneste_blocant([sarcina] { (*sarcina)(); });
    return viitor;
  }

 private:
  void porneste_blocant(std::function<void()> sarcina);
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace ziri::rulare
