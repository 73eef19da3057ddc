// The vault's cryptography: Argon2id for the PIN key, AES-256-GCM for the
// wrapped key and for every stored blob, strict base64 for the key file.
#include "seif/seif.h"

#include <argon2.h>
#include <fmt/format.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "proprietar/proprietar.h"

namespace ziri::seif {

namespace {

// Associated data of the two uses; fixed forever, or old data stop opening.
constexpr std::string_view kEticheta_cheie = "zulvo-ziri:cheie";  // 16 bytes
constexpr std::string_view kEticheta_blob = "zulvo-ziri:date";    // 15 bytes
// Pins both labels' lengths, so an edit to either one fails to build instead of quietly changing
// the associated data.
static_assert(kEticheta_cheie.size() == 16 && kEticheta_blob.size() == 15);

constexpr std::size_t kSare = 16;
// 12 bytes is the IV length ctx_gcm sets; the tag is the full 16-byte GCM tag.
constexpr std::size_t kNonce = 12;
constexpr std::size_t kTag = 16;

// Argon2id parameters of the PIN key.
constexpr std::uint32_t kTreceri = 3;
// 65536 KiB is 64 MiB of memory per derivation, with 3 passes over it on a single lane.
constexpr std::uint32_t kMemorieKib = 65536;
constexpr std::uint32_t kBenzi = 1;

// Wraps any error alternative in the EroareSeif variant.
EroareSeif eroare(auto fel) { return EroareSeif{fel}; }
EroareSeif deteriorat(std::string detaliu) {
  return EroareSeif{DateDeteriorate{std::move(detaliu)}};
}

// The derived key lives only here; zeroed when the holder goes.
struct CheieDerivata {
  std::array<std::uint8_t, 32> octeti{};
  // Zeroing in the destructor covers every return path of the functions that hold one.
  ~CheieDerivata() { secret::sterge(std::span(octeti)); }
};

// Fills the 32-byte AES-256 key from the PIN and the salt; false on any Argon2 error.
bool deriva(std::string_view pin, std::span<const std::uint8_t> sare, CheieDerivata& iesire) {
  return argon2id_hash_raw(kTreceri, kMemorieKib, kBenzi, pin.data(), pin.size(), sare.data(),
                           sare.size(), iesire.octeti.data(), iesire.octeti.size()) == ARGON2_OK;
}

bool aleator(std::span<std::uint8_t> iesire) {
  // RAND_bytes signals success only with 1; both 0 and -1 count as failure.
  return RAND_bytes(iesire.data(), static_cast<int>(iesire.size())) == 1;
}

using Ctx = Proprietar<EVP_CIPHER_CTX, EVP_CIPHER_CTX_free>;

// The cipher fetched from the provider once: an implicit fetch on every
// context was a third of the cost of opening a small record.
const EVP_CIPHER* aes_256_gcm() {
  // A function-local static is initialised once even under concurrent first calls; if the fetch
  // returns null, every later ctx_gcm returns null.
  static EVP_CIPHER* const cifru = EVP_CIPHER_fetch(nullptr, "AES-256-GCM", nullptr);
  return cifru;
}

Ctx ctx_gcm(const std::uint8_t* cheie, bool cifrare) {
  const EVP_CIPHER* cifru = aes_256_gcm();
  if (!cifru) return nullptr;
  Ctx ctx(EVP_CIPHER_CTX_new());
  if (!ctx) return nullptr;
  // Two-step setup: the cipher goes in first with no key, so the IV length can be set to kNonce
  // before the key is loaded; the nonce itself is set per message.
  auto init = cifrare ? EVP_EncryptInit_ex : EVP_DecryptInit_ex;
  if (init(ctx.get(), cifru, nullptr, nullptr, nullptr) != 1) return nullptr;
  if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kNonce, nullptr) != 1) return nullptr;
  if (init(ctx.get(), nullptr, nullptr, cheie, nullptr) != 1) return nullptr;
  return ctx;
}

// Encrypts into `iesire` (ciphertext then tag); false on any cipher failure.
bool gcm_cifreaza(EVP_CIPHER_CTX* ctx, std::span<const std::uint8_t> nonce, std::string_view ad,
                  std::span<const std::uint8_t> date, std::uint8_t* iesire) {
  int n = 0;
  if (EVP_EncryptInit_ex(ctx, nullptr, nullptr, nullptr, nonce.data()) != 1) return false;
  // Associated data is fed through an update with a null output buffer, so it is authenticated but
  // produces no bytes.
  if (EVP_EncryptUpdate(ctx, nullptr, &n, reinterpret_cast<const unsigned char*>(ad.data()),
                        static_cast<int>(ad.size())) != 1)
    return false;
  // Empty data skips the update. The output buffer must hold date.size() + kTag bytes, because the
  // tag is written right after the ciphertext.
  if (!date.empty() &&
      EVP_EncryptUpdate(ctx, iesire, &n, date.data(), static_cast<int>(date.size())) != 1)
    return false;
  int fin = 0;
  if (EVP_EncryptFinal_ex(ctx, iesire + date.size(), &fin) != 1) return false;
  return EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, kTag, iesire + date.size()) == 1;
}

// Decrypts ciphertext-and-tag; none when authentication fails.
std::optional<Octeti> gcm_descifreaza(EVP_CIPHER_CTX* ctx, std::span<const std::uint8_t> nonce,
                                      std::string_view ad, std::span<const std::uint8_t> intrare) {
  // Input shorter than a tag is refused; exactly a tag decrypts to an empty plaintext if it
  // authenticates.
  if (intrare.size() < kTag) return std::nullopt;
  auto cifrat = intrare.first(intrare.size() - kTag);
  auto tag = intrare.last(kTag);
  Octeti clar(cifrat.size());
  int n = 0;
  bool bun = EVP_DecryptInit_ex(ctx, nullptr, nullptr, nullptr, nonce.data()) == 1 &&
             EVP_DecryptUpdate(ctx, nullptr, &n, reinterpret_cast<const unsigned char*>(ad.data()),
                               static_cast<int>(ad.size())) == 1 &&
             (cifrat.empty() || EVP_DecryptUpdate(ctx, clar.data(), &n, cifrat.data(),
                                                  static_cast<int>(cifrat.size())) == 1) &&
             EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, kTag,
                                 const_cast<std::uint8_t*>(tag.data())) == 1 &&
             EVP_DecryptFinal_ex(ctx, clar.data() + clar.size(), &n) == 1;
  // The buffer may already hold plaintext that failed authentication, so it is wiped before being
  // dropped.
  if (!bun) {
    secret::sterge(std::span(clar));
    return std::nullopt;
  }
  return clar;
}

constexpr std::string_view kAlfabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Position in the alphabet, or -1 for any other character, '=' included.
int valoare_b64(char c) {
  auto p = kAlfabet.find(c);
  return p == std::string_view::npos ? -1 : static_cast<int>(p);
}

}  // namespace

// Turns each error alternative into its user-facing message; only DateDeteriorate and
// ScriereFisier carry a detail.
std::string EroareSeif::text() const {
  struct Text {
    std::string operator()(const PinGresit&) const { return "PIN greșit"; }
    std::string operator()(const PinInvalid&) const {
      return fmt::format("PIN-ul trebuie să aibă între {} și {} cifre", kPinMinim, kPinMaxim);
    }
    std::string operator()(const PreaMulteIncercari&) const {
      return "prea multe încercări greșite; datele locale au fost șterse";
    }
    std::string operator()(const DateDeteriorate& d) const {
      return fmt::format("date locale deteriorate: {}", d.detaliu);
    }
    std::string operator()(const Criptare&) const { return "eroare internă de criptare"; }
    std::string operator()(const ScriereFisier& s) const { return s.detaliu; }
  };
  return std::visit(Text{}, fel);
}

bool pin_valid(std::string_view pin) {
  // Only ASCII digits pass, so characters and bytes count the same here.
  if (pin.size() < kPinMinim || pin.size() > kPinMaxim) return false;
  for (char c : pin)
    if (c < '0' || c > '9') return false;
  return true;
}

std::string base64(std::span<const std::uint8_t> date) {
  std::string iesire;
  iesire.reserve(marime_base64(date.size()));
  adauga_base64(iesire, date);
  return iesire;
}

// Appends without clearing `iesire`. Example: bytes 4D 61 leave rest 2, so v is 0x4D6100, whose
// groups 19, 22 and 4 give TWE followed by one =.
void adauga_base64(std::string& iesire, std::span<const std::uint8_t> date) {
  std::size_t i = 0;
  for (; i + 3 <= date.size(); i += 3) {
    // Each full 3-byte group becomes 4 characters, highest 6 bits first.
    std::uint32_t v = (date[i] << 16) | (date[i + 1] << 8) | date[i + 2];
    for (int s = 18; s >= 0; s -= 6) iesire += kAlfabet[(v >> s) & 63];
  }
  std::size_t rest = date.size() - i;
  if (rest == 1) {
    std::uint32_t v = date[i] << 16;
    iesire += kAlfabet[(v >> 18) & 63];
    iesire += kAlfabet[(v >> 12) & 63];
    iesire += "==";
  } else if (rest == 2) {
    std::uint32_t v = (date[i] << 16) | (date[i + 1] << 8);
    iesire += kAlfabet[(v >> 18) & 63];
    iesire += kAlfabet[(v >> 12) & 63];
    iesire += kAlfabet[(v >> 6) & 63];
    iesire += '=';
  }
}

// Strict decoding: the length must be a multiple of 4, '=' may appear only in the last two places
// of the final block, and white space is not allowed; empty text gives empty bytes.
std::optional<Octeti> din_base64(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  Octeti iesire;
  iesire.reserve(text.size() / 4 * 3);
  for (std::size_t i = 0; i < text.size(); i += 4) {
    bool ultimul = i + 4 == text.size();
    int v[4];
    int umplutura = 0;
    for (int j = 0; j < 4; ++j) {
      char c = text[i + j];
      // A '=' anywhere else falls through to valoare_b64 and is refused; a data character after
      // '=' is refused on the next line.
      if (c == '=' && ultimul && j >= 2) {
        ++umplutura;
        v[j] = 0;
        continue;
      }
      if (umplutura > 0) return std::nullopt;  // a character after "="
      v[j] = valoare_b64(c);
      if (v[j] < 0) return std::nullopt;
    }
    std::uint32_t bloc = (v[0] << 18) | (v[1] << 12) | (v[2] << 6) | v[3];
    // Canonical form only: the bits the padding hides must be zero.
    if (umplutura == 2 && (v[1] & 0x0F) != 0) return std::nullopt;
    // With one '=', the low 2 bits of v2 are hidden in the same way.
    if (umplutura == 1 && (v[2] & 0x03) != 0) return std::nullopt;
    iesire.push_back(static_cast<std::uint8_t>(bloc >> 16));
    // Padding drops bytes from the end: two '=' leave one byte, one '=' leaves two.
    if (umplutura < 2) iesire.push_back(static_cast<std::uint8_t>(bloc >> 8));
    if (umplutura < 1) iesire.push_back(static_cast<std::uint8_t>(bloc));
  }
  return iesire;
}

// Every wrap draws a fresh salt and nonce, so wrapping the same key twice gives different files;
// the wrong-try counter starts at 0 and the version is 1.
std::expected<FisierChei, EroareSeif> inveleste_cheia(const CheieDate& cheie,
                                                      std::string_view pin) {
  if (!pin_valid(pin)) return std::unexpected(eroare(PinInvalid{}));
  std::array<std::uint8_t, kSare> sare{};
  std::array<std::uint8_t, kNonce> nonce{};
  if (!aleator(sare) || !aleator(nonce)) return std::unexpected(eroare(Criptare{}));
  CheieDerivata derivata;
  if (!deriva(pin, sare, derivata)) return std::unexpected(eroare(Criptare{}));
  // The wrapped key followed by its tag.
  std::array<std::uint8_t, CheieDate::kMarime + kTag> invelita{};
  auto ctx = ctx_gcm(derivata.octeti.data(), true);
  if (!ctx || !gcm_cifreaza(ctx.get(), nonce, kEticheta_cheie, cheie.octeti(), invelita.data()))
    return std::unexpected(eroare(Criptare{}));
  FisierChei fisier;
  fisier.versiune = 1;
  fisier.sare = base64(sare);
  fisier.nonce = base64(nonce);
  fisier.cheie_invelita = base64(invelita);
  fisier.incercari_gresite = 0;
  return fisier;
}

std::expected<SeifNou, EroareSeif> creeaza_seif(std::string_view pin) {
  std::array<std::uint8_t, CheieDate::kMarime> octeti{};
  if (!aleator(octeti)) return std::unexpected(eroare(Criptare{}));
  CheieDate cheie(octeti);
  // The local copy is wiped as soon as CheieDate holds the bytes.
  secret::sterge(std::span(octeti));
  auto fisier = inveleste_cheia(cheie, pin);
  if (!fisier) return std::unexpected(fisier.error());  // `cheie` zeros itself
  return SeifNou{std::move(*fisier), std::move(cheie)};
}

std::expected<CheieDate, EroareSeif> despacheteaza_cheia(const FisierChei& fisier,
                                                         std::string_view pin) {
  // The try limit is checked before any decoding or Argon2 work is done.
  if (fisier.incercari_gresite >= kIncercariMaxime)
    return std::unexpected(eroare(PreaMulteIncercari{}));
  auto sare = din_base64(fisier.sare);
  if (!sare) return std::unexpected(deteriorat("base64 nevalid"));
  auto nonce = din_base64(fisier.nonce);
  if (!nonce) return std::unexpected(deteriorat("base64 nevalid"));
  auto invelita = din_base64(fisier.cheie_invelita);
  if (!invelita) return std::unexpected(deteriorat("base64 nevalid"));
  CheieDerivata derivata;
  if (!deriva(pin, *sare, derivata)) return std::unexpected(eroare(Criptare{}));
  auto ctx = ctx_gcm(derivata.octeti.data(), false);
  if (!ctx) return std::unexpected(eroare(Criptare{}));
  // The context reads exactly kNonce bytes as its IV, so a nonce of any other length has to stop
  // here.
  if (nonce->size() != kNonce) return std::unexpected(deteriorat("nonce de lungime greșită"));
  auto clar = gcm_descifreaza(ctx.get(), *nonce, kEticheta_cheie, *invelita);
  // A failed tag check is reported as a wrong PIN; a file altered on disk fails the same way.
  if (!clar) return std::unexpected(eroare(PinGresit{}));
  // An authentic plaintext of the wrong length counts as damage, and its clear bytes are wiped
  // before returning.
  if (clar->size() != CheieDate::kMarime) {
    secret::sterge(std::span(*clar));
    return std::unexpected(deteriorat("cheie master de lungime greșită"));
  }
  CheieDate cheie(
      std::span<const std::uint8_t, CheieDate::kMarime>(clar->data(), CheieDate::kMarime));
  // The vector's clear copy is wiped once the key sits in CheieDate.
  secret::sterge(std::span(*clar));
  return cheie;
}

// Blob layout: nonce, then ciphertext, then tag, with a fresh random nonce for each blob under the
// same key.
std::expected<Octeti, EroareSeif> cifreaza(const CheieDate& cheie,
                                           std::span<const std::uint8_t> date) {
  auto ctx = ctx_gcm(cheie.octeti().data(), true);
  if (!ctx) return std::unexpected(eroare(Criptare{}));
  Octeti blob(kNonce + date.size() + kTag);
  auto nonce = std::span(blob).first(kNonce);
  if (!aleator(nonce)) return std::unexpected(eroare(Criptare{}));
  if (!gcm_cifreaza(ctx.get(), nonce, kEticheta_blob, date, blob.data() + kNonce))
    return std::unexpected(eroare(Criptare{}));
  return blob;
}

std::expected<Octeti, EroareSeif> descifreaza(const CheieDate& cheie,
                                              std::span<const std::uint8_t> blob) {
  // A blob of kNonce bytes or fewer is too short. One of up to kNonce + 15 bytes passes here but
  // fails in gcm_descifreaza: 20 bytes leave 8, which is less than kTag.
  if (blob.size() <= kNonce) return std::unexpected(deteriorat("blob prea scurt"));
  auto ctx = ctx_gcm(cheie.octeti().data(), false);
  if (!ctx) return std::unexpected(eroare(Criptare{}));
  auto clar = gcm_descifreaza(ctx.get(), blob.first(kNonce), kEticheta_blob, blob.subspan(kNonce));
  if (!clar) return std::unexpected(deteriorat("nu s-a putut descifra"));
  return std::move(*clar);
}

// Size of that same layout: 100 data bytes make a 128-byte blob.
std::size_t marime_blob(std::size_t marime) { return kNonce + marime + kTag; }

namespace {
// Ciphertext is produced 1 MiB at a time.
constexpr std::size_t kBucataCifrata = 1 << 20;
}

// Produces the same layout as cifreaza, handed to `scrie` in order: nonce, ciphertext pieces, tag.
// A false from `scrie` stops the work and is reported as Criptare.
std::expected<void, EroareSeif> cifreaza_in_bucati(
    const CheieDate& cheie, std::span<const std::uint8_t> date,
    const std::function<bool(std::span<const std::uint8_t>)>& scrie) {
  auto ctx = ctx_gcm(cheie.octeti().data(), true);
  if (!ctx) return std::unexpected(eroare(Criptare{}));
  std::array<std::uint8_t, kNonce> nonce{};
  if (!aleator(nonce)) return std::unexpected(eroare(Criptare{}));
  int n = 0;
  if (EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, nullptr, nonce.data()) != 1 ||
      EVP_EncryptUpdate(ctx.get(), nullptr, &n,
                        reinterpret_cast<const unsigned char*>(kEticheta_blob.data()),
                        static_cast<int>(kEticheta_blob.size())) != 1 ||
      !scrie(nonce))
    return std::unexpected(eroare(Criptare{}));
  // GCM emits as many bytes as it takes in, so one buffer of at most a chunk is enough; for empty
  // data it is empty and the loop never runs.
  Octeti bucata(std::min(date.size(), kBucataCifrata));
  for (std::size_t i = 0; i < date.size(); i += kBucataCifrata) {
    auto intrare = date.subspan(i, std::min(kBucataCifrata, date.size() - i));
    if (EVP_EncryptUpdate(ctx.get(), bucata.data(), &n, intrare.data(),
                          static_cast<int>(intrare.size())) != 1 ||
        !scrie(std::span(bucata).first(static_cast<std::size_t>(n))))
      return std::unexpected(eroare(Criptare{}));
  }
  std::array<std::uint8_t, kTag> tag{};
  // GCM's final step yields no bytes; the tag is then read out and written last.
  if (EVP_EncryptFinal_ex(ctx.get(), tag.data(), &n) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTag, tag.data()) != 1 || !scrie(tag))
    return std::unexpected(eroare(Criptare{}));
  return {};
}

// Reads the nonce and tag by offset first, then streams the ciphertext through. `primeste` gets
// each clear piece before the tag is checked, so only a successful return means the whole blob
// authenticated.
std::expected<void, EroareSeif> descifreaza_in_bucati(
    const CheieDate& cheie, std::size_t marime,
    const std::function<bool(std::size_t, std::span<std::uint8_t>)>& citeste,
    const std::function<void(std::span<const std::uint8_t>)>& primeste) {
  // The same checks, in the same order, as descifreaza.
  if (marime <= kNonce) return std::unexpected(deteriorat("blob prea scurt"));
  auto ctx = ctx_gcm(cheie.octeti().data(), false);
  if (!ctx) return std::unexpected(eroare(Criptare{}));
  // Sizes from kNonce + 1 to kNonce + 15 get the same error descifreaza gives them.
  if (marime < kNonce + kTag) return std::unexpected(deteriorat("nu s-a putut descifra"));
  std::array<std::uint8_t, kNonce> nonce{};
  std::array<std::uint8_t, kTag> tag{};
  // The ciphertext length: a 128-byte blob holds 100.
  const std::size_t cifrat = marime - kNonce - kTag;
  if (!citeste(0, nonce) || !citeste(marime - kTag, tag))
    return std::unexpected(eroare(Criptare{}));
  int n = 0;
  if (EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, nullptr, nonce.data()) != 1 ||
      EVP_DecryptUpdate(ctx.get(), nullptr, &n,
                        reinterpret_cast<const unsigned char*>(kEticheta_blob.data()),
                        static_cast<int>(kEticheta_blob.size())) != 1)
    return std::unexpected(eroare(Criptare{}));
  Octeti bucata(std::min(cifrat, kBucataClara));
  // The piece buffer is wiped on every way out, the failing ones included.
  secret::StergeLaIesire curata{bucata};
  for (std::size_t i = 0; i < cifrat; i += kBucataClara) {
    auto piesa = std::span(bucata).first(std::min(kBucataClara, cifrat - i));
    // GCM decrypts in place.
    if (!citeste(kNonce + i, piesa) || EVP_DecryptUpdate(ctx.get(), piesa.data(), &n, piesa.data(),
                                                         static_cast<int>(piesa.size())) != 1)
      return std::unexpected(eroare(Criptare{}));
    primeste(piesa);
  }
  // A tag mismatch is reported as damaged data, as descifreaza reports it.
  if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTag, tag.data()) != 1 ||
      EVP_DecryptFinal_ex(ctx.get(), bucata.data(), &n) != 1)
    return std::unexpected(deteriorat("nu s-a putut descifra"));
  return {};
}

// The pieces come out where their input was read: the data is first moved
// up by the nonce, and each piece is written over the bytes just read.
std::expected<void, EroareSeif> cifreaza_pe_loc(const CheieDate& cheie, Octeti& date) {
  const std::size_t marime = date.size();
  // Working in place needs room for nonce and tag with no reallocation.
  if (date.capacity() < marime_blob(marime)) {
    // Growing would move the data into a new buffer anyway: encrypt into it.
    auto blob = cifreaza(cheie, date);
    if (!blob) return std::unexpected(blob.error());
    date = std::move(*blob);
    return {};
  }
  date.resize(marime_blob(marime));
  // The data moves up by kNonce so the nonce can go at the front; the span below is taken after
  // the resize, so it points into the final buffer.
  std::memmove(date.data() + kNonce, date.data(), marime);
  std::size_t scris = 0;
  // scris starts at 0, so the nonce fills the first kNonce bytes. Each piece then lands at kNonce
  // + i, the very bytes it was read from, and the tag ends at kNonce + marime.
  return cifreaza_in_bucati(cheie, std::span(date).subspan(kNonce, marime), [&](auto bucata) {
    std::memcpy(date.data() + scris, bucata.data(), bucata.size());
    scris += bucata.size();
    return true;
  });
}

// Each clear piece lands kNonce bytes before where it was read, on bytes
// already read.
std::expected<void, EroareSeif> descifreaza_pe_loc(const CheieDate& cheie, Octeti& blob) {
  // Pieces are read from kNonce + i and written at i, trailing the reads by kNonce, so no unread
  // ciphertext is overwritten; the nonce at the front is read before any write.
  std::size_t scris = 0;
  auto r = descifreaza_in_bucati(
      cheie, blob.size(),
      [&](std::size_t deplasare, std::span<std::uint8_t> iesire) {
        std::memcpy(iesire.data(), blob.data() + deplasare, iesire.size());
        return true;
      },
      [&](std::span<const std::uint8_t> bucata) {
        std::memcpy(blob.data() + scris, bucata.data(), bucata.size());
        scris += bucata.size();
      });
  // On success the blob shrinks to the plaintext, 28 bytes shorter. On failure its size stays, and
  // its front may already hold decrypted pieces.
  if (r) blob.resize(scris);
  return r;
}

}  // namespace ziri::seif
