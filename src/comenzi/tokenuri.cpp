// Placeholder bodies: each answers that the command is not available yet.
#include "comenzi/corpuri.h"

namespace ziri::comenzi {

Rezultat detecteaza_tokenuri(rulare::Runtime&) { return std::unexpected(std::string(kIndisponibila)); }
Rezultat certificate_token(rulare::Runtime&, std::string, std::uint64_t, std::string) { return std::unexpected(std::string(kIndisponibila)); }

}  // namespace ziri::comenzi
