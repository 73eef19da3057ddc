/*
 * Keeps one process-wide pixel count under a mutex: ia waits on the condition variable until a
 * share fits, and each giving back, whole or partial, lowers the count and wakes every waiter.
 * Each share also counts in its holder's tinute_, so a holder that already has one takes more
 * without waiting.
 */
#include "teanc/buget_pixeli.h"

#include <condition_variable>
#include <mutex>
#include <utility>
#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace ziri::teanc {

namespace {

struct Buget {
  std::mutex m;
  std::condition_variable liber;
  std::uint64_t folosit = 0;
};

Buget& bugetul() {
  static Buget b;
  return b;
}

// A share from this size up (above an A4 page at 300 dpi) gives the freed
// memory back; smaller pages are not worth the walk over the arenas.
constexpr std::uint64_t kPixeliDeRedat = kPixeliMaxim / 8;

}  // namespace

RezervarePixeli RezervarePixeli::ia(std::uint64_t pixeli, DetinatorPixeli& detinator) {
  // A zero share neither counts nor is given back.
  if (pixeli == 0) return {};
  Buget& b = bugetul();
  std::unique_lock l(b.m);
  // Only a holder with no share waits, and on an empty budget any size goes alone. With 100M held:
  // 100M more makes 200M, over 150M, and waits; 50M makes exactly 150M and goes.
  if (detinator.tinute_ == 0)
    b.liber.wait(l, [&] { return b.folosit == 0 || b.folosit + pixeli <= kPixeliInLucru; });
  ++detinator.tinute_;
  b.folosit += pixeli;
  return RezervarePixeli(pixeli, detinator);
}

RezervarePixeli::RezervarePixeli(RezervarePixeli&& alta) noexcept
    : pixeli_(std::exchange(alta.pixeli_, 0)), detinator_(alta.detinator_) {}

RezervarePixeli& RezervarePixeli::operator=(RezervarePixeli&& alta) noexcept {
  if (this != &alta) {
    elibereaza();
    pixeli_ = std::exchange(alta.pixeli_, 0);
    detinator_ = alta.detinator_;
  }
  return *this;
}

RezervarePixeli::~RezervarePixeli() { elibereaza(); }

void RezervarePixeli::pastreaza_doar(std::uint64_t pixeli) {
  // A partial keep lowers only the count; the holder's tinute_ drops when the whole share goes.
  if (pixeli >= pixeli_) return;
  if (pixeli == 0) return elibereaza();
  Buget& b = bugetul();
  {
    std::lock_guard l(b.m);
    b.folosit -= pixeli_ - pixeli;
  }
  pixeli_ = pixeli;
  b.liber.notify_all();
}

void RezervarePixeli::elibereaza() noexcept {
  if (pixeli_ == 0) return;
  Buget& b = bugetul();
  {
    std::lock_guard l(b.m);
    b.folosit -= pixeli_;
    --detinator_->tinute_;
  }
#ifdef __GLIBC__
  if (pixeli_ >= kPixeliDeRedat) malloc_trim(0);
#endif
  pixeli_ = 0;
  b.liber.notify_all();
}

std::uint64_t pixeli_in_lucru() {
  Buget& b = bugetul();
  std::lock_guard l(b.m);
  return b.folosit;
}

}  // namespace ziri::teanc
