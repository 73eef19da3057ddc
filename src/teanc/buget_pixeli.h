#pragma once
// The pixel budget: the grey pictures being decoded and searched at once, by
// all readers of the process, draw on one count, so eight workers on eight
// huge pages do not hold eight huge pictures together.

#include <cstdint>

#include "teanc/pixeli.h"

namespace ziri::teanc {

// Largest grey picture decoded, in pixels (A3 at 720 dpi). A larger image is
// passed over before any of its memory is reserved.
inline constexpr std::uint64_t kPixeliMaxim = 100'000'000;

// Pixels of the grey pictures held at once by all readers of the process;
// a picture waits until it fits. Room for one picture of the largest size
// and half of another: the search's working copies come on top of each.
inline constexpr std::uint64_t kPixeliInLucru = 3 * kPixeliMaxim / 2;

// Who takes shares of kPixeliInLucru: one worker, through its SpatiuCautare.
// While it holds a share it takes more without waiting: a worker that needs a
// second picture while holding its first (a page put together from strips)
// must not wait on itself. It outlives the shares it took.
class DetinatorPixeli {
 public:
  DetinatorPixeli() = default;
  DetinatorPixeli(const DetinatorPixeli&) = delete;
  DetinatorPixeli& operator=(const DetinatorPixeli&) = delete;

 private:
  friend class RezervarePixeli;
  unsigned tinute_ = 0;  // shares not given back yet; under the budget's lock
};

// A share of kPixeliInLucru, given back when destroyed, on any thread.
// Taking one waits until it fits, unless its taker already holds one (see
// DetinatorPixeli); wherever it is given back, it counts for its taker until
// then. Giving back a large share also hands the
// memory freed with it back to the system: otherwise each worker's allocator
// arena keeps the working copies of its last huge page, and eight of them
// add up.
class RezervarePixeli {
 public:
  RezervarePixeli() = default;
  static RezervarePixeli ia(std::uint64_t pixeli, DetinatorPixeli& detinator);
  RezervarePixeli(RezervarePixeli&& alta) noexcept;
  RezervarePixeli& operator=(RezervarePixeli&& alta) noexcept;
  ~RezervarePixeli();
  std::uint64_t pixeli() const { return pixeli_; }
  // Gives back all but `pixeli` of the share (a decoder's working memory
  // once the picture is made).
  void pastreaza_doar(std::uint64_t pixeli);

 private:
  RezervarePixeli(std::uint64_t pixeli, DetinatorPixeli& detinator)
      : pixeli_(pixeli), detinator_(&detinator) {}
  void elibereaza() noexcept;
  std::uint64_t pixeli_ = 0;
  DetinatorPixeli* detinator_ = nullptr;  // counts this share until it is given back
};

// Pixels of kPixeliInLucru taken now.
std::uint64_t pixeli_in_lucru();

// A decoded picture: latime × inaltime bytes, rows top down, 0 black, 255 white.
struct PozaGri {
  RezervarePixeli rezervare;  // first, so it is given back after the pixels are freed
  Pixeli pixeli;
  std::uint32_t latime = 0;
  std::uint32_t inaltime = 0;
};

}  // namespace ziri::teanc
