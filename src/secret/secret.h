#pragma once
// The one way secrets are wiped: bytes, texts (their whole buffer) and JSON
// values (every string in them), a text that wipes itself, and a guard that
// wipes a value when its scope ends however it ends.

#include <string.h>

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace ziri::secret {

// Overwrites the bytes with zeros in a way the compiler cannot drop as a
// dead store.
inline void sterge(std::span<std::byte> octeti) noexcept {
  if (!octeti.empty()) explicit_bzero(octeti.data(), octeti.size());
}

template <class T, std::size_t N>
requires(!std::is_const_v<T> &&
         std::is_trivially_copyable_v<T>) void sterge(std::span<T, N> s) noexcept {
  sterge(std::span<std::byte>(std::as_writable_bytes(s)));
}

// Zeros a text's whole buffer (also the part past its size) and empties it.
inline void sterge(std::string& text) noexcept {
  sterge(std::span(text.data(), text.capacity()));
  text.clear();
}

// Wipes every string of a JSON value, capacity included, without recursion:
// the value may be as deep as its maker wanted.
template <class J>
requires requires(J& v) {
  typename J::string_t;
  v.is_structured();
}
void sterge(J& v) noexcept {
  std::vector<J*> stiva{&v};
  while (!stiva.empty()) {
    J* x = stiva.back();
    stiva.pop_back();
    if (x->is_string()) {
      sterge(x->template get_ref<typename J::string_t&>());
    } else if (x->is_structured()) {
      for (auto& e : *x) stiva.push_back(&e);
    }
  }
}

// A text that zeros itself when dropped, for PINs and passwords. Taking a
// string wipes the caller's buffer; moves copy and wipe, so no stale bytes
// stay behind.
class Secret {
 public:
  Secret() = default;
  explicit Secret(std::string&& text) : text_(text) { sterge(text); }
  Secret(Secret&& alt) noexcept : text_(alt.text_) { sterge(alt.text_); }
  Secret& operator=(Secret&& alt) noexcept {
    if (this != &alt) {
      sterge(text_);
      text_ = alt.text_;
      sterge(alt.text_);
    }
    return *this;
  }
  Secret(const Secret&) = delete;
  Secret& operator=(const Secret&) = delete;
  ~Secret() { sterge(text_); }
  std::string_view vedere() const { return text_; }

 private:
  std::string text_;
};

// Wipes `valoare` (a text, a JSON value, a byte array) when the scope ends.
template <class T>
class StergeLaIesire {
 public:
  explicit StergeLaIesire(T& valoare) noexcept : valoare_(valoare) {}
  StergeLaIesire(const StergeLaIesire&) = delete;
  StergeLaIesire& operator=(const StergeLaIesire&) = delete;
  ~StergeLaIesire() {
    if constexpr (requires { sterge(valoare_); })
      sterge(valoare_);
    else
      sterge(std::span(valoare_));
  }

 private:
  T& valoare_;
};

}  // namespace ziri::secret
