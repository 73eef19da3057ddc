#pragma once
// A visible signature field and a detached CMS signature (Adobe.PPKLite,
// adbe.pkcs7.detached) added to a PDF as an incremental update: the input
// bytes stay as they are, so earlier signatures in the file stay valid.

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "octeti/octeti.h"

namespace ziri::pdf_semnatura {

// The texts of one visible signature, UTF-8.
struct InfoSemnatura {
  std::string nume;          // name line, and the signature's Name
  std::string linie1;        // shown only when not blank
  std::string linie2;        // shown only when not blank
  std::string data_afisata;  // shown after "Data: "
  std::string data_pdf;      // the signature's M, see formateaza_data_pdf
};

struct EroarePdf {
  struct PdfInvalid {};  // not loadable, or no usable catalog/page
  struct FaraPagini {};
  struct LocNegasit {};
  struct SemnaturaPreaMare {};  // the CMS is longer than 16384 bytes
  struct Semnare {
    std::string mesaj;  // the callback's text, passed on unchanged
  };
  // Certified with no change allowed (DocMDP P 1): a signature would break it.
  struct CertificatNemodificabil {};
  // Encrypted, whatever the security handler, with or without a user password.
  struct Criptat {};
  std::variant<PdfInvalid, FaraPagini, LocNegasit, SemnaturaPreaMare, Semnare,
               CertificatNemodificabil, Criptat>
      fel;

  std::string text() const;
};

// Takes the covered bytes (the whole signed file but the reserved hex string:
// the two ranges before and after it, in the output where they lie) and
// returns the CMS DER, or an error text.
using ConstruiesteSemnatura = std::function<std::expected<Octeti, std::string>(
    std::span<const std::span<const std::uint8_t>>)>;

// Signs `pdf`: the field goes on the last page, near the bottom-right corner
// of the page as it is shown, at the gaps the fixed place [340 40 540 100]
// has to the crop box's corner (an upright page: that place itself), or in
// the corner itself where those gaps do not fit; on a rotated page its text
// still reads upright. The signature goes into a reserved place of 16384
// bytes. The input's bytes are kept as they are and the update appended, so
// earlier signatures stay valid. The new objects take the numbers after the
// input's highest; the update's cross-reference section has the form (table
// or stream) of the input's last one. Where qpdf had to repair the file on
// reading, that section lists every object where the reading found it, with
// no link to the broken ones; an output that does not then read back through
// that section, or whose new field the catalog does not lead to, is refused
// as invalid (warnings its objects give, as the input's did, are no reason).
// Encrypted files and certified ones that allow no change are refused. The
// callback is called at most once, only after the whole file is written and
// its byte range fixed, so a document refused before then never reaches the
// token.
std::expected<Octeti, EroarePdf> semneaza_pdf(std::span<const std::uint8_t> pdf,
                                              const InfoSemnatura& info,
                                              const ConstruiesteSemnatura& construieste_semnatura);

// Refuses an encrypted file (Criptat) as semneaza_pdf does; any other file
// passes, also one semneaza_pdf refuses for another reason. Reads only the
// cross-reference data and the trailer, and needs no signer: a batch asks it
// before it opens the token. Throws nothing.
std::expected<void, EroarePdf> verifica_criptarea(std::span<const std::uint8_t> pdf);

// "D:YYYYMMDDHHmmSS+HH'mm'" of a local time and its offset east of UTC;
// seconds of the offset are dropped.
std::string formateaza_data_pdf(std::chrono::local_seconds moment_local,
                                std::chrono::seconds decalaj_utc);

// The text ready to stand between parentheses in the appearance stream:
// diacritics removed, then every character as its WinAnsi byte ("?" for
// those WinAnsi lacks), then \ ( ) escaped.
std::string text_pdf(std::string_view text);

// Romanian letters (both comma-below and cedilla forms) to plain ones; all
// other characters are kept as their UTF-8 bytes.
std::string fara_diacritice(std::string_view text);

// A PDF text string of UTF-8 `text`, delimiters included: a literal of its
// PDFDocEncoding bytes where that encoding has every character, else a hex
// string of UTF-16BE with a byte-order mark.
std::string sir_text_pdf(std::string_view text);

// Two lower-case hex digits per byte.
std::string in_hex(std::span<const std::uint8_t> octeti);

}  // namespace ziri::pdf_semnatura
