// Placeholder bodies: each answers that the command is not available yet.
#include "comenzi/corpuri.h"

namespace ziri::comenzi {

Rezultat autentifica(StareComuna&, std::string, std::string, std::string) { return std::unexpected(std::string(kIndisponibila)); }
Rezultat verifica_cod(StareComuna&, std::string, std::string, std::string, std::string) { return std::unexpected(std::string(kIndisponibila)); }

}  // namespace ziri::comenzi
