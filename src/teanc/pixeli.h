#pragma once
// Pixel buffers that are written whole before they are read: growing them
// leaves the new bytes as they are, where `std::vector`'s resize would zero
// what the decoder or the pass overwrites anyway (a page's worth of bytes,
// and on fresh memory a page fault per 4 KiB paid twice).

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace ziri::teanc {

// A buffer of a huge page or more (a page's picture, its map) is asked for
// in huge pages where the system gives them on request: its first touch then
// costs a fault per 2 MiB, not one per 4 KiB, and faults of many workers at
// once queue on the kernel.
inline constexpr std::size_t kPaginaMare = std::size_t{2} << 20;

void* aloca_mare(std::size_t octeti);

template <class T>
struct BezInitializare : std::allocator<T> {
  template <class U>
  struct rebind {
    using other = BezInitializare<U>;
  };
  BezInitializare() = default;
  template <class U>
  BezInitializare(const BezInitializare<U>&) noexcept {}
  T* allocate(std::size_t n) {
    if (n > std::size_t(-1) / sizeof(T)) throw std::bad_array_new_length();
    if (n * sizeof(T) < kPaginaMare) return std::allocator<T>::allocate(n);
    return static_cast<T*>(aloca_mare(n * sizeof(T)));
  }
  void deallocate(T* p, std::size_t n) noexcept {
    if (n * sizeof(T) < kPaginaMare) return std::allocator<T>::deallocate(p, n);
    std::free(p);
  }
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
