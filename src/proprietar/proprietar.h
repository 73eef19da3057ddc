#pragma once
// Owners of the handles C libraries give out: one deleter form over each
// library's release function, and one owner of a file descriptor.

#include <unistd.h>

#include <memory>
#include <utility>

namespace ziri {

// Calls `F` on the handle when dropped.
template <auto F>
struct Elibereaza {
  template <class T>
  void operator()(T* p) const {
    F(p);
  }
};

// A handle released by `F`: Proprietar<X509, X509_free>.
template <class T, auto F>
using Proprietar = std::unique_ptr<T, Elibereaza<F>>;

// An open file descriptor, closed on every way out; -1 holds none.
class Descriptor {
 public:
  Descriptor() = default;
  explicit Descriptor(int fd) noexcept : fd_(fd) {}
  Descriptor(Descriptor&& alt) noexcept : fd_(std::exchange(alt.fd_, -1)) {}
  Descriptor& operator=(Descriptor&& alt) noexcept {
    if (this != &alt) {
      inchide();
      fd_ = std::exchange(alt.fd_, -1);
    }
    return *this;
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() { inchide(); }

  int get() const noexcept { return fd_; }
  // Gives the descriptor up, for a caller that closes it and checks the close.
  int elibereaza() noexcept { return std::exchange(fd_, -1); }

 private:
  void inchide() noexcept {
    if (fd_ >= 0) ::close(fd_);
  }
  int fd_ = -1;
};

}  // namespace ziri
