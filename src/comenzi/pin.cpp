// Placeholder bodies: each answers that the command is not available yet.
#include "comenzi/corpuri.h"

namespace ziri::comenzi {

Rezultat stare_aplicatie(StareComuna&) { return std::unexpected(std::string(kIndisponibila)); }
Rezultat seteaza_pin(StareComuna&, std::string) { return std::unexpected(std::string(kIndisponibila)); }
Rezultat descuie(StareComuna&, std::string) { return std::unexpected(std::string(kIndisponibila)); }
void blocheaza(StareComuna&) {}
Rezultat uita_pinul(StareComuna&) { return std::unexpected(std::string(kIndisponibila)); }
std::optional<std::uint64_t> atinge(StareComuna&) { return std::nullopt; }
Rezultat schimba_pinul(StareComuna&, std::string, std::string) { return std::unexpected(std::string(kIndisponibila)); }
Rezultat schimba_inactivitatea(StareComuna&, std::uint64_t) { return std::unexpected(std::string(kIndisponibila)); }
Rezultat deconecteaza(StareComuna&) { return std::unexpected(std::string(kIndisponibila)); }

}  // namespace ziri::comenzi
