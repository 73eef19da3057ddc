// The key file chei.json. The reader is strict in what it accepts as a key
// file and silent about why; the writer replaces the file atomically, because
// it is rewritten after every wrong PIN and holds the only wrapped data key.
// Both remove the temporary files of writes that were killed before their
// rename.
#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <system_error>

#include "citire_json/citire_json.h"
#include "proprietar/proprietar.h"
#include "seif/seif.h"

namespace ziri::seif {

namespace {

using Json = nlohmann::json;

// Field order of the array form.
constexpr citire_json::CampDe<FisierChei> kCampuri[] = {
    {"versiune", &FisierChei::versiune},
    {"sare", &FisierChei::sare},
    {"nonce", &FisierChei::nonce},
    {"cheie_invelita", &FisierChei::cheie_invelita},
    {"incercari_gresite", &FisierChei::incercari_gresite},
};

std::string text_json(const std::string& s) {
  return Json(s).dump(-1, ' ', false, Json::error_handler_t::replace);
}

// mkstemp's template: the X's become ASCII letters and digits.
constexpr std::string_view kSufixTemporar = ".XXXXXX";

// Exactly a name that mkstemp makes from our template, so that no file of
// anyone else's, however alike, is ever taken for one of ours.
bool nume_temporar(std::string_view nume) {
  const std::string_view baza = kNumeFisierChei;
  if (!nume.starts_with(baza)) return false;
  nume.remove_prefix(baza.size());
  if (nume.size() != kSufixTemporar.size() || nume.front() != '.') return false;
  return std::ranges::all_of(nume.substr(1), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
  });
}

// A write killed between creating its temporary file and the rename leaves
// that file for good, and it may hold the data key wrapped under a PIN that
// never took effect. Only regular files of our exact temporary name go; a
// folder or a link of that name stays. Errors are ignored: a leftover that
// stays is removed at a later read or write.
void sterge_temporarele(const std::filesystem::path& dosar) {
  std::error_code ec;
  for (std::filesystem::directory_iterator it(dosar, ec), sfarsit; !ec && it != sfarsit;
       it.increment(ec)) {
    if (!nume_temporar(it->path().filename().native())) continue;
    std::error_code ignorat;
    if (it->symlink_status(ignorat).type() == std::filesystem::file_type::regular)
      std::filesystem::remove(it->path(), ignorat);
  }
}

std::string text_errno(int cod) { return std::error_code(cod, std::generic_category()).message(); }

std::expected<void, std::string> scrie_tot(int fd, std::string_view date) {
  while (!date.empty()) {
    auto n = ::write(fd, date.data(), date.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(text_errno(errno));
    }
    date.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

}  // namespace

std::optional<FisierChei> FisierChei::din_text(std::string_view text) {
  if (text.starts_with("\xEF\xBB\xBF")) return std::nullopt;  // a BOM is not white space
  auto f = citire_json::citeste_inregistrare(text, kCampuri, "FisierChei");
  if (!f) return std::nullopt;
  return std::move(*f);
}

std::optional<FisierChei> FisierChei::citeste(const std::filesystem::path& dosar) {
  sterge_temporarele(dosar);
  std::string text;
  try {
    std::ifstream in(dosar / kNumeFisierChei, std::ios::binary);
    if (!in) return std::nullopt;
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (in.bad()) return std::nullopt;
  } catch (const std::exception&) {  // e.g. a folder in the file's place
    return std::nullopt;
  }
  return din_text(text);
}

std::string FisierChei::serializeaza() const {
  return fmt::format(
      "{{\n  \"versiune\": {},\n  \"sare\": {},\n  \"nonce\": {},\n  \"cheie_invelita\": {},\n"
      "  \"incercari_gresite\": {}\n}}",
      versiune, text_json(sare), text_json(nonce), text_json(cheie_invelita), incercari_gresite);
}

void pregateste_dosarul(const std::filesystem::path& dosar) noexcept {
  std::error_code ignorat;
  std::filesystem::create_directories(dosar, ignorat);
  ::chmod(dosar.c_str(), S_IRWXU);
}

std::expected<void, EroareSeif> FisierChei::scrie(const std::filesystem::path& dosar,
                                                  const FisierChei& fisier) {
  pregateste_dosarul(dosar);
  sterge_temporarele(dosar);

  // Temp file in the same folder, flushed, then renamed over the old one: a
  // crash leaves either the old or the new file.
  auto tinta = dosar / kNumeFisierChei;
  std::string sablon = tinta.string() + std::string(kSufixTemporar);
  Descriptor temp(::mkstemp(sablon.data()));
  auto esec = [](std::string detaliu) {
    return std::unexpected(EroareSeif{ScriereFisier{std::move(detaliu)}});
  };
  if (temp.get() < 0) return esec(text_errno(errno));
  auto renunta = [&](std::string eroare) -> std::expected<void, EroareSeif> {
    ::unlink(sablon.c_str());
    return esec(std::move(eroare));
  };
  if (auto r = scrie_tot(temp.get(), fisier.serializeaza()); !r) return renunta(r.error());
  if (::fsync(temp.get()) != 0) return renunta(text_errno(errno));
  if (::close(temp.elibereaza()) != 0) return renunta(text_errno(errno));
  if (::rename(sablon.c_str(), tinta.c_str()) != 0) return renunta(text_errno(errno));
  // Make the rename itself durable.
  Descriptor director(::open(dosar.c_str(), O_RDONLY | O_DIRECTORY));
  if (director.get() >= 0) ::fsync(director.get());
  return {};
}

}  // namespace ziri::seif
