// Placeholder bodies: each answers that the command is not available yet.
#include "comenzi/corpuri.h"

namespace ziri::comenzi {

Rezultat sincronizeaza(StareComuna&) { return std::unexpected(std::string(kIndisponibila)); }

}  // namespace ziri::comenzi
