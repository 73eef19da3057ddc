#include "seif/seif.h"

namespace ziri::seif {

std::optional<FisierChei> FisierChei::citeste(const std::filesystem::path&) { return std::nullopt; }
std::expected<void, std::string> FisierChei::scrie(const std::filesystem::path&, const FisierChei&) { return std::unexpected(std::string("indisponibil")); }
std::string FisierChei::serializeaza() const { return {}; }
std::optional<FisierChei> FisierChei::din_text(std::string_view) { return std::nullopt; }

}  // namespace ziri::seif
