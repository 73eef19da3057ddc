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

// Why a document was not signed. Each is given before the callback is
// called, but Semnare (the callback's error) and SemnaturaPreaMare (its
// answer too long).
struct EroarePdf {
  // Not loadable even with a repair; a /Root that is not a reference to a
  // dictionary; a page tree with a loop, deeper than 256 levels, or whose
  // last page is not an object of its own; or a repaired file whose output
  // does not read back.
  struct PdfInvalid {};
  struct FaraPagini {};  // the page tree holds no page
  // The reserved place is not where the update wrote it, or the byte range
  // is longer than its placeholder (only a file of gigabytes).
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

  // The display text: Romanian, UTF-8; Semnare's is its `mesaj` unchanged.
  std::string text() const;
};

// Takes the covered bytes (the whole signed file but the reserved hex string:
// the two ranges before and after it, in the output where they lie; valid
// only during the call) and returns the CMS DER, or an error text.
using ConstruiesteSemnatura = std::function<std::expected<Octeti, std::string>(
    std::span<const std::span<const std::uint8_t>>)>;

// Signs `pdf`: the field goes on the last page, near the bottom-right corner
// of the page as it is shown, at the gaps the fixed place [340 40 540 100]
// has to the crop box's corner (an upright page: that place itself), or in
// the corner itself where those gaps do not fit; on a rotated page its text
// still reads upright. The field is named "SemnaturaZULVO", or with the
// first free number after it ("SemnaturaZULVO 2") where a top-level field
// has that name. The signature goes into a reserved place of 16384 bytes.
//
// Promises: the input's bytes are kept as they are and the update appended,
// so earlier signatures stay valid; the new objects take the numbers after
// the input's highest; the update's cross-reference section has the form
// (table or stream) of the input's last one. Bytes before %PDF- (within its
// first 1024) are kept, the offsets counted from there. Where qpdf had to
// repair the file on reading, that section lists every object where the
// reading found it, with no link to the broken ones.
//
// Refuses (see EroarePdf): encrypted files; certified ones that allow no
// change; files with no page; files not readable even with a repair; a
// repaired file whose output does not read back through its own last
// section, or whose new field the catalog does not lead to (warnings its
// objects give, as the input's did, are no reason); a CMS too long for the
// place; a callback's error.
//
// The callback is called at most once, only after the whole file is written
// and its byte range fixed, so a document refused before then never
// reaches the token. Keeps no state between calls. Throws only what the
// callback throws, or std::bad_alloc.
std::expected<Octeti, EroarePdf> semneaza_pdf(std::span<const std::uint8_t> pdf,
                                              const InfoSemnatura& info,
                                              const ConstruiesteSemnatura& construieste_semnatura);

// Refuses an encrypted file (Criptat) as semneaza_pdf does; any other file
// passes, also one semneaza_pdf refuses for another reason. Reads only the
// cross-reference data and the trailer, and needs no signer: a batch asks it
// before it opens the token. Throws nothing.
std::expected<void, EroarePdf> verifica_criptarea(std::span<const std::uint8_t> pdf);

// "D:YYYYMMDDHHmmSS+HH'mm'" of a local time and its offset east of UTC
// ("-" for an offset west of it); seconds of the offset are dropped.
std::string formateaza_data_pdf(std::chrono::local_seconds moment_local,
                                std::chrono::seconds decalaj_utc);

// The text ready to stand between parentheses in the appearance stream:
// diacritics removed, then every character as its WinAnsi byte ("?" for
// those WinAnsi lacks, and for bytes that are not UTF-8), then \ ( )
// escaped.
std::string text_pdf(std::string_view text);

// Romanian letters (both comma-below and cedilla forms, and a-grave) to
// plain ones; all other characters, and bytes that are not UTF-8, are kept
// as they are.
std::string fara_diacritice(std::string_view text);

// A PDF text string of UTF-8 `text`, delimiters included: a literal of its
// PDFDocEncoding bytes (\ ( ) and CR escaped) where that encoding has every
// character and those bytes do not start with þÿ, else a hex string of
// UTF-16BE with a byte-order mark.
std::string sir_text_pdf(std::string_view text);

// Two lower-case hex digits per byte; empty for no bytes.
std::string in_hex(std::span<const std::uint8_t> octeti);

}  // namespace ziri::pdf_semnatura
