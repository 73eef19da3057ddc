#include "token/text.h"

#include "text/text.h"

namespace ziri::token {

// The token's fields follow the same repair and white-space rules as every
// other text from outside.
std::string utf8_valid(std::string_view s) { return text::utf8_cu_inlocuire(s); }

std::string_view fara_spatii(std::string_view s) { return text::fara_spatii(s); }

}  // namespace ziri::token
