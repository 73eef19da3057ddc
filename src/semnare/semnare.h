#pragma once
// Signing a group of PDFs on the token: the batch between the sign-and-send
// command and the token, the PDF signature and the CMS builder. The token
// library only opens sessions and signs bytes; what is signed, and how it is
// embedded, is decided here.

#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "octeti/octeti.h"
#include "token/token.h"

namespace ziri::semnare {

// The token and certificate the user chose in the token dialog.
struct TokenAles {
  std::string cale_driver;  // the PKCS#11 library, as discovery gave it
  std::uint64_t slot = 0;
  std::string certificat;  // the chosen certificate's id (its CKA_ID in hex)
};

// What one batch needs besides the PIN and the documents; every signature of
// the batch carries the same texts.
struct Lot {
  TokenAles token;
  std::string nume_cont;     // the signature's name when the certificate names no holder
  std::string institutie;    // the appearance's second line; blank for none
  std::string data_afisata;  // shown after "Data: "
  std::string data_pdf;      // the signature's M
};

struct DocumentDeSemnat {
  std::string id;
  Octeti pdf;
};

struct DocumentSemnat {
  std::string id;
  Octeti pdf;                         // empty when signing failed
  std::optional<std::string> eroare;  // present exactly when signing failed
};

// "certificatul ales a expirat" when notAfter is before `acum`, "certificatul
// ales nu este încă valabil" when notBefore is after it; none inside the
// period, both ends included.
std::optional<std::string> eroare_valabilitate(const token::InfoCertificat& certificat,
                                               std::chrono::system_clock::time_point acum);

// Reads the chosen certificate from the token (see citeste_certificatul) and
// refuses it outside its validity at `acum`; a token failure answers its
// display text. Meant to run once before any document of a call is touched.
std::expected<void, std::string> verifica_certificatul(const TokenAles& token,
                                                       std::string_view pin_token,
                                                       std::chrono::system_clock::time_point acum);

// Signs the documents in order in one logged-in session, each with its visible
// signature and a CMS whose signed attributes the token signs; every CMS of
// the batch carries the same signingTime. A document that fails gets its
// error text and the batch goes on. An encrypted document is refused before
// the token is opened, and a batch of nothing else never opens it. Only
// opening the token fails the whole batch (its display text, no entries); an
// empty list still logs in. The PIN is only borrowed for the log-in.
std::expected<std::vector<DocumentSemnat>, std::string> semneaza_cu_tokenul(
    const Lot& lot, std::string_view pin_token, std::vector<DocumentDeSemnat> intrari);

}  // namespace ziri::semnare
