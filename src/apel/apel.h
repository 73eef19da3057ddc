#pragma once
// What the command bridge's two ends, the shell and the commands, share.

#include <string>
#include <string_view>

namespace ziri::apel {

// The answer to a name that neither a command nor a plugin has:
// "Command <name> not found".
std::string text_comanda_necunoscuta(std::string_view nume);

}  // namespace ziri::apel
