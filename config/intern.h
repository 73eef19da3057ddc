#pragma once
// Pieces of the context defined in their own files (one generated).

#include <cstdint>
#include <span>
#include <string_view>

namespace ziri::context {

std::span<const std::string_view> comenzi_platforma_permise();

// The 32-pixel window icon, drawn at build time (RGBA, 32 * 32 * 4 bytes).
extern const std::uint8_t icoana_32_rgba[4096];

}  // namespace ziri::context
