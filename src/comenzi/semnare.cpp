// Placeholder bodies: each answers that the command is not available yet.
#include "comenzi/corpuri.h"

namespace ziri::comenzi {

Rezultat semneaza_documente(StareComuna&, rulare::Runtime&, std::vector<std::string>, std::string, std::uint64_t, std::string, std::string) { return std::unexpected(std::string(kIndisponibila)); }

}  // namespace ziri::comenzi
