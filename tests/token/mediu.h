#pragma once
// What the token tests share: a private copy of the SoftHSM test token, the
// stub module's controls, and small PDF and process helpers.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "proba_pkcs11.h"
#include "token/token.h"

namespace ziri::token::proba {

inline const std::string kSoftHsm = "/usr/lib/softhsm/libsofthsm2.so";
extern const std::string kModulProba;  // the stub module's path
inline const std::string kPin = "123456";

// A test token in a temp folder of its own, with SOFTHSM2_CONF pointing at it
// for as long as the object lives: a copy of the token the build's fixture
// test made, or, for tests outside this folder that cannot wait for that
// fixture, one made anew (a few seconds).
class TokenProba {
 public:
  enum class Sursa { Fixtura, Noua };
  explicit TokenProba(Sursa sursa = Sursa::Fixtura);
  ~TokenProba();
  TokenProba(const TokenProba&) = delete;
  TokenProba& operator=(const TokenProba&) = delete;

  const std::filesystem::path& dosar() const { return dosar_; }
  std::uint64_t slot() const { return slot_; }
  // The DER of a fixture certificate, by file stem ("titular", "intermediar").
  Octeti der(const std::string& nume) const;
  // Puts on the token, under `id`, the holder's key and a certificate of the
  // holder issued by the intermediate, valid from `de_la` to `pana_la` (whole
  // seconds): for validity edges near now, which the fixture cannot hold.
  void adauga_certificat(const std::string& id, std::chrono::system_clock::time_point de_la,
                         std::chrono::system_clock::time_point pana_la) const;

 private:
  std::filesystem::path dosar_;
  std::uint64_t slot_ = 0;
};

// The stub, loaded by the test so its controls can be reached.
class Stub {
 public:
  Stub();
  ~Stub();
  void configureaza(const ProbaSetari& setari) const { configureaza_(&setari); }
  long apeluri(const char* functie) const { return apeluri_(functie); }
  long ultimul_id_cheie() const { return ultimul_id_(); }

 private:
  void* biblioteca_ = nullptr;
  ProbaConfigureaza configureaza_ = nullptr;
  ProbaApeluri apeluri_ = nullptr;
  ProbaUltimulIdCheie ultimul_id_ = nullptr;
};

std::filesystem::path dosar_temporar(const std::string& prefix);

// A small valid PDF with `pagini` pages.
Octeti pdf_simplu(int pagini);

// Runs a shell command, returns its exit code and stdout+stderr.
struct Iesire {
  int cod = -1;
  std::string text;
};
Iesire ruleaza(const std::string& comanda);

void scrie_fisier(const std::filesystem::path& cale, const Octeti& octeti);

// The signingTime (YYMMDDHHMMSSZ) of the CMS in a PDF signed by us, or empty.
std::string moment_semnare(const Octeti& pdf);

}  // namespace ziri::token::proba
