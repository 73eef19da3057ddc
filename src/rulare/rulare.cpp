/*
 * Backs Runtime with two asio thread pools, one for task coroutines and one for blocking work. An
 * atomic flag makes every later blocking submission fail, so blocant then hands its completion an
 * empty result at once. A requested size of 0 becomes the core count, at least 2.
 */
#include "rulare/rulare.h"

#include <algorithm>
#include <asio/post.hpp>
#include <asio/thread_pool.hpp>
#include <atomic>
#include <thread>

namespace ziri::rulare {

namespace {
std::size_t fire(std::size_t cerute) {
  if (cerute != 0) return cerute;
  // hardware_concurrency may report 0; the floor of 2 covers that too.
  return std::max<std::size_t>(2, std::thread::hardware_concurrency());
}
}  // namespace

struct Runtime::Impl {
  asio::thread_pool lucratori;
  asio::thread_pool blocante;
  std::atomic<bool> refuzate{false};
  Impl(std::size_t l, std::size_t b) : lucratori(fire(l)), blocante(fire(b)) {}
};

Runtime::Runtime(std::size_t lucratori, std::size_t blocante)
    : impl_(std::make_unique<Impl>(lucratori, blocante)) {}

Runtime::~Runtime() {
  // Tasks may still hand work to the blocking pool: finish them first.
  impl_->lucratori.join();
  impl_->blocante.join();
}

Runtime::Executor Runtime::lucratori() { return impl_->lucratori.get_executor(); }

void Runtime::refuza_blocante() { impl_->refuzate = true; }

bool Runtime::porneste_blocant(std::function<void()> sarcina) {
  if (impl_->refuzate) return false;
  asio::post(impl_->blocante, std::move(sarcina));
  return true;
}

}  // namespace ziri::rulare
