// Placeholder bodies: each answers that the command is not available yet.
#include "comenzi/corpuri.h"

namespace ziri::comenzi {

Rezultat dosar_scanuri(StareComuna&) { return std::unexpected(std::string(kIndisponibila)); }
Rezultat seteaza_dosar_scanuri(StareComuna&, std::string) { return std::unexpected(std::string(kIndisponibila)); }
Rezultat fisiere_scanuri(StareComuna&) { return std::unexpected(std::string(kIndisponibila)); }
Rezultat citeste_teanc(StareComuna&, rulare::Runtime&, std::string) { return std::unexpected(std::string(kIndisponibila)); }
Rezultat trimite_teanc(StareComuna&, rulare::Runtime&, std::string, std::vector<teanc::BucataDeTrimis>) { return std::unexpected(std::string(kIndisponibila)); }

}  // namespace ziri::comenzi
