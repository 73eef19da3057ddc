#pragma once
// The one byte-buffer type of the program: a PDF from download to store,
// signing and upload, a scanned piece, a key, a DER value. Each hop takes it
// by value and is handed it with std::move, so a document is not copied to
// change type; readers that only look take a std::span.

#include <cstdint>
#include <vector>

namespace ziri {

using Octeti = std::vector<std::uint8_t>;

}  // namespace ziri
