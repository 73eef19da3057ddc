#pragma once
// Pixel buffers that are written whole before they are read: growing them
// leaves the new bytes as they are, where `std::vector`'s resize would zero
// what the decoder or the pass overwrites anyway (a page's worth of bytes,
// and on fresh memory a page fault per 4 KiB paid twice).

#include <cstdint>
#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace ziri::teanc {

template <class T>
struct BezInitializare : std::allocator<T> {
  template <class U>
  struct rebind {
    using other = BezInitializare<U>;
  };
  template <class U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... A>
  void construct(U* p, A&&... a) {
    ::new (static_cast<void*>(p)) U(std::forward<A>(a)...);
  }
};

using Pixeli = std::vector<std::uint8_t, BezInitializare<std::uint8_t>>;

}  // namespace ziri::teanc
