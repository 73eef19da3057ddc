// Placeholder bodies: each answers that the command is not available yet.
#include "comenzi/corpuri.h"

namespace ziri::comenzi {

Rezultat lista_documente(StareComuna&, std::optional<std::string>) { return std::unexpected(std::string(kIndisponibila)); }
Rezultat marcheaza_acceptat(StareComuna&, std::string, bool) { return std::unexpected(std::string(kIndisponibila)); }

}  // namespace ziri::comenzi
