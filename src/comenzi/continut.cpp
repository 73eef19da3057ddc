// Placeholder bodies: each answers that the command is not available yet.
#include "comenzi/corpuri.h"

namespace ziri::comenzi {

Rezultat continut_document(StareComuna&, std::string) { return std::unexpected(std::string(kIndisponibila)); }

}  // namespace ziri::comenzi
