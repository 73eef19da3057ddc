#include "seif/seif.h"

namespace ziri::seif {

std::string EroareSeif::text() const { return "eroare internă de criptare"; }
bool pin_valid(std::string_view) { return false; }
std::expected<SeifNou, EroareSeif> creeaza_seif(std::string_view) { return std::unexpected(EroareSeif{Criptare{}}); }
std::expected<FisierChei, EroareSeif> inveleste_cheia(const CheieDate&, std::string_view) { return std::unexpected(EroareSeif{Criptare{}}); }
std::expected<CheieDate, EroareSeif> despacheteaza_cheia(const FisierChei&, std::string_view) { return std::unexpected(EroareSeif{Criptare{}}); }
std::expected<Octeti, EroareSeif> cifreaza(const CheieDate&, std::span<const std::uint8_t>) { return std::unexpected(EroareSeif{Criptare{}}); }
std::expected<Octeti, EroareSeif> descifreaza(const CheieDate&, std::span<const std::uint8_t>) { return std::unexpected(EroareSeif{Criptare{}}); }
std::string base64(std::span<const std::uint8_t>) { return {}; }
std::optional<Octeti> din_base64(std::string_view) { return std::nullopt; }

}  // namespace ziri::seif
