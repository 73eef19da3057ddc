// The key file chei.json. The reader is strict in what it accepts as a key
// file and silent about why; the writer replaces the file atomically, because
// it is rewritten after every wrong PIN and holds the only wrapped data key.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <cerrno>
#include <fstream>
#include <iterator>
#include <system_error>

#include "seif/seif.h"

namespace ziri::seif {

namespace {

using Json = nlohmann::json;

constexpr int kAdancimeMaxima = 128;
constexpr const char* kCampuri[5] = {"versiune", "sare", "nonce", "cheie_invelita",
                                     "incercari_gresite"};

// Builds the record from parse events; any unexpected event stops the parse.
struct CititorChei : nlohmann::json_sax<Json> {
  std::optional<std::uint64_t> versiune, incercari;
  std::optional<std::string> sare, nonce, cheie;
  int adancime = 0;
  bool in_tablou = false;  // the top level is the array form
  int camp = -1;           // field the next depth-1 value goes to; -1 skips it
  int elemente = 0;

  bool dincolo_de_camp() const { return adancime > 1 || camp < 0; }

  // A scalar at depth 1 of the array form: take the next field.
  bool element_tablou() {
    if (adancime != 1 || !in_tablou) return true;
    if (elemente >= 5) return false;
    camp = elemente++;
    return true;
  }

  bool numar(std::optional<std::uint64_t> valoare) {
    if (!element_tablou()) return false;
    if (adancime == 0) return false;
    if (dincolo_de_camp()) return true;
    if (camp != 0 && camp != 4) return false;
    if (!valoare) return false;
    if (camp == 0) {
      if (*valoare > 255) return false;
      versiune = valoare;
    } else {
      if (*valoare > 0xFFFFFFFFull) return false;
      incercari = valoare;
    }
    return true;
  }

  bool alt_scalar() {
    if (!element_tablou() || adancime == 0) return false;
    return dincolo_de_camp();
  }

  bool null() override { return alt_scalar(); }
  bool boolean(bool) override { return alt_scalar(); }
  bool number_integer(number_integer_t v) override {
    return numar(v < 0 ? std::nullopt : std::optional<std::uint64_t>(static_cast<std::uint64_t>(v)));
  }
  bool number_unsigned(number_unsigned_t v) override { return numar(v); }
  bool number_float(number_float_t, const string_t&) override { return numar(std::nullopt); }
  bool binary(binary_t&) override { return false; }

  bool string(string_t& v) override {
    if (!element_tablou() || adancime == 0) return false;
    if (dincolo_de_camp()) return true;
    if (camp == 1) sare = v;
    else if (camp == 2) nonce = v;
    else if (camp == 3) cheie = v;
    else return false;
    return true;
  }

  bool deschide(bool tablou) {
    if (adancime == 0) {
      in_tablou = tablou;
    } else if (adancime == 1) {
      // A container as a field's value is a type error; under an unknown
      // key it is skipped.
      if (in_tablou) return false;
      if (camp >= 0) return false;
    }
    return ++adancime <= kAdancimeMaxima;
  }
  bool start_object(std::size_t) override { return deschide(false); }
  bool start_array(std::size_t) override { return deschide(true); }

  bool key(string_t& k) override {
    if (adancime != 1) return true;
    camp = -1;
    for (int i = 0; i < 5; ++i)
      if (k == kCampuri[i]) camp = i;
    if (camp < 0) return true;
    bool vazut = (camp == 0 && versiune) || (camp == 1 && sare) || (camp == 2 && nonce) ||
                 (camp == 3 && cheie) || (camp == 4 && incercari);
    return !vazut;
  }

  bool inchide() {
    --adancime;
    if (adancime == 1 && !in_tablou) camp = -1;
    return true;
  }
  bool end_object() override { return inchide(); }
  bool end_array() override {
    if (adancime == 1 && in_tablou && elemente != 5) return false;
    return inchide();
  }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    return false;
  }
};

std::string text_json(const std::string& s) {
  return Json(s).dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string text_errno(int cod) { return std::error_code(cod, std::generic_category()).message(); }

struct Descriptor {
  int fd = -1;
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
};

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
  CititorChei cititor;
  bool bun = Json::sax_parse(text, &cititor, nlohmann::detail::input_format_t::json, true);
  if (!bun || !cititor.versiune || !cititor.sare || !cititor.nonce || !cititor.cheie ||
      !cititor.incercari)
    return std::nullopt;
  FisierChei f;
  f.versiune = static_cast<std::uint8_t>(*cititor.versiune);
  f.sare = std::move(*cititor.sare);
  f.nonce = std::move(*cititor.nonce);
  f.cheie_invelita = std::move(*cititor.cheie);
  f.incercari_gresite = static_cast<std::uint32_t>(*cititor.incercari);
  return f;
}

std::optional<FisierChei> FisierChei::citeste(const std::filesystem::path& dosar) {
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

std::expected<void, std::string> FisierChei::scrie(const std::filesystem::path& dosar,
                                                   const FisierChei& fisier) {
  pregateste_dosarul(dosar);

  // Temp file in the same folder, flushed, then renamed over the old one: a
  // crash leaves either the old or the new file.
  auto tinta = dosar / kNumeFisierChei;
  std::string sablon = (dosar / "chei.json.XXXXXX").string();
  Descriptor temp;
  temp.fd = ::mkstemp(sablon.data());
  if (temp.fd < 0) return std::unexpected(text_errno(errno));
  auto renunta = [&](std::string eroare) -> std::expected<void, std::string> {
    ::unlink(sablon.c_str());
    return std::unexpected(std::move(eroare));
  };
  if (auto r = scrie_tot(temp.fd, fisier.serializeaza()); !r) return renunta(r.error());
  if (::fsync(temp.fd) != 0) return renunta(text_errno(errno));
  int fd = temp.fd;
  temp.fd = -1;
  if (::close(fd) != 0) return renunta(text_errno(errno));
  if (::rename(sablon.c_str(), tinta.c_str()) != 0) return renunta(text_errno(errno));
  // Make the rename itself durable.
  Descriptor director;
  director.fd = ::open(dosar.c_str(), O_RDONLY | O_DIRECTORY);
  if (director.fd >= 0) ::fsync(director.fd);
  return {};
}

}  // namespace ziri::seif
