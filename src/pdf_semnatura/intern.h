#pragma once
// What the files of this folder share. Other folders include only
// pdf_semnatura.h.

#include <cstddef>
#include <cstdint>
#include <exception>
#include <expected>
#include <memory>
#include <optional>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjGen.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "pdf_semnatura/pdf_semnatura.h"

namespace ziri::pdf_semnatura {

// The place of the CMS in the signature dictionary, in bytes (twice as many
// hex digits), and the byte range written there until the real one is known.
inline constexpr std::size_t kOctetiRezervati = 16384;
inline constexpr std::string_view kIntervalProvizoriu = "[0 1000000000 1000000000 1000000000]";

inline EroarePdf invalid() { return EroarePdf{EroarePdf::PdfInvalid{}}; }
inline EroarePdf criptat() { return EroarePdf{EroarePdf::Criptat{}}; }

// --- The file's bytes, before any reading (cautare_xref.cpp).

enum class FormaXref { Tabel, Flux };

// The input's last cross-reference section, as its final startxref names it.
struct SectiuneXref {
  std::size_t pozitie = 0;
  FormaXref forma = FormaXref::Tabel;
};

bool spatiu_pdf(std::uint8_t c);
// A decimal number after white space at `i`, which then stands after it.
std::optional<std::size_t> citeste_numar(std::span<const std::uint8_t> pdf, std::size_t& i);
// Whether `cuvant` stands at `i`.
bool urmeaza(std::span<const std::uint8_t> pdf, std::size_t i, std::string_view cuvant);

// Where %PDF- starts: readers take the sections' offsets from there, as
// they look for it in the first 1024 bytes.
std::size_t inceput_antet(std::span<const std::uint8_t> pdf);

// None when the tail does not point at a table or an object: then the file
// is damaged and an update appended to it would not read back.
std::optional<SectiuneXref> ultima_sectiune(std::span<const std::uint8_t> pdf);

// Every cross-reference section as the bytes show it, in file order: each
// `xref` keyword that starts a line, and each object whose dictionary says
// /Type /XRef.
std::vector<std::size_t> sectiuni_cautate(std::span<const std::uint8_t> pdf);

// Where the trailer (or the stream's dictionary) of the section at
// `sectiune` has ended at the latest; npos where nothing ends it.
std::size_t sfarsit_trailer(std::span<const std::uint8_t> pdf, std::size_t sectiune);

// --- Reading with qpdf (incarcare.cpp, criptare.cpp, reparare.cpp).

// `repara`: false where a file must read through its own cross-reference
// data; qpdf then throws where it would rebuild them.
std::unique_ptr<QPDF> incarca(std::span<const std::uint8_t> octeti, bool repara = true);

// Whether a file qpdf could not load is encrypted: it lacks the user
// password, or the security handler is one qpdf does not know, whose
// trailer (or cross-reference stream) still names /Encrypt in the bytes.
bool criptat_nedeschis(const std::exception& e, std::span<const std::uint8_t> pdf);

// A copy of the file for reading only, its offsets unchanged: a tail naming
// the last section when startxref misses it, each /Prev that misses a
// section by a few bytes set to the nearest one, and the /Size of a
// cross-reference stream set to the entries its data holds.
struct Vedere {
  std::vector<std::uint8_t> octeti;
  SectiuneXref ultima;
  bool lant_intreg;  // nothing in the sections needed mending: the update may link to `ultima`
};

// None where nothing needed mending, or it could not be mended.
std::optional<Vedere> vedere_reparata(std::span<const std::uint8_t> intrare,
                                      const std::optional<SectiuneXref>& anterioara);

// --- The update's objects (obiecte.cpp, asezare.cpp).

// The numbers of the objects the update adds, in the order it writes them,
// all of generation 0 and after the input's highest number in use. The
// objects, the trailer's /Size and the read-back all take them from here.
struct NumereObiecteNoi {
  long long font = 0, aspect = 0, semnatura = 0, camp = 0, formular = 0;
  long long flux_xref = 0;  // the section itself, when it is a stream

  static constexpr NumereObiecteNoi dupa(long long cel_mai_mare) {
    return {cel_mai_mare + 1, cel_mai_mare + 2, cel_mai_mare + 3,
            cel_mai_mare + 4, cel_mai_mare + 5, cel_mai_mare + 6};
  }
  // /Size: one past the highest number the update's section lists.
  constexpr long long marime(FormaXref forma) const {
    return (forma == FormaXref::Flux ? flux_xref : formular) + 1;
  }
};

// One entry of a cross-reference section: type 1 an offset (c2) and a
// generation (c3), type 2 an object stream (c2) and an index in it (c3),
// type 0 a free entry.
struct Intrare {
  long long numar;
  int tip;
  std::uint64_t c2;
  std::uint64_t c3;
};

std::string referinta(QPDFObjGen og);
std::string referinta(long long obiect);
std::string tablou(const std::vector<std::string>& parti);

// The update, but for its cross-reference section: written once the reading
// is done, since a repair qpdf makes while reading changes what it lists.
struct ObiecteScrise {
  NumereObiecteNoi numere;
  std::string text;
  std::size_t continut = 0;
  std::size_t interval = 0;
  std::vector<Intrare> obiecte;
  QPDFObjGen radacina, pagina;
};

// Reads what the update needs and writes its objects, numbered after `n`.
// `baza`: where the update starts, in the offsets of the file's sections.
std::expected<ObiecteScrise, EroarePdf> scrie_obiectele(QPDF& pdf, std::size_t baza, long long n,
                                                        const InfoSemnatura& info);

// The content of the signature's appearance stream (200 by 60 units).
std::string text_aspect(const InfoSemnatura& info);

struct Dreptunghi {
  double x0, y0, x1, y1;
};

// The box, and its appearance, is 200 by 60 units; on an upright page that
// holds it, it stands at this place.
inline constexpr double kLatimeCaseta = 200, kInaltimeCaseta = 60;
inline constexpr Dreptunghi kLocFix{340, 40, 340 + kLatimeCaseta, 40 + kInaltimeCaseta};

// "[x0 y0 x1 y1]", each with at most two decimals.
std::string dreptunghi_pdf(const Dreptunghi& d);

// Where the widget stands, and the matrix that turns its appearance upright.
struct Asezare {
  Dreptunghi rect = kLocFix;
  std::string matrice;  // empty: none
};

// The box as the page is shown, whatever its rotation: its gaps to the shown
// bottom-right corner are those of the fixed place to the crop box's
// bottom-right corner, where that place lies inside the crop box and the
// shown page still holds the box at those gaps; else it stands in that
// corner itself, scaled down only where the page is smaller. An upright page
// keeps the fixed place itself. A rotated page turns the appearance back, so
// its text reads upright.
Asezare asezare(QPDFObjectHandle pagina);

// --- The update's cross-reference section (scriere_xref.cpp).

// What the update's section says besides its entries.
struct Trailer {
  NumereObiecteNoi numere;
  QPDFObjGen radacina;
  std::string info_id;                  // " /Info ... /ID [...]", each only when there is one
  std::optional<std::size_t> anterior;  // /Prev: only where the old chain is sound
};

// The old trailer's /Info, and its /ID with the first half kept and a new
// second half, as they follow /Root in the update's trailer.
std::string info_si_id(QPDFObjectHandle trailer);

// Appends to `text`, which starts at `baza` in the file, the section of
// `intrari` in `forma`, then its startxref and %%EOF.
void scrie_xref(std::string& text, std::size_t baza, std::vector<Intrare> intrari, FormaXref forma,
                const Trailer& trailer);

// Every object where the reading found it, with the update's own in place
// of those it changes: a section a reader can use without the old ones.
std::vector<Intrare> toate_intrarile(QPDF& pdf, const std::vector<Intrare>& noi);

// --- The whole update (actualizare.cpp).

// What is appended to the input, and where the signature's places are in it.
struct Actualizare {
  std::string text;
  std::size_t interval = 0;  // offset of the ByteRange array's [ in the update
  std::size_t continut = 0;  // offset of the Contents string's < in the update
  // Set when the update lists every object: the file needed a repair, and
  // the output is read back before anything is signed.
  bool de_verificat = false;
  NumereObiecteNoi numere;
  QPDFObjGen pagina;
};

// Writes the update without touching the input's bytes, or earlier
// signatures would no longer cover theirs.
std::expected<Actualizare, EroarePdf> scrie_actualizarea(std::span<const std::uint8_t> fisier,
                                                         const InfoSemnatura& info);

// The output of a repaired file, read back on its own last section: it
// must load without a repair and lead from the catalog to the new field.
// Warnings do not count: the input's objects give theirs again (a name
// with a stray # in a PDF 1.0 file), and they gave them before signing.
bool se_citeste_inapoi(std::span<const std::uint8_t> iesire, const Actualizare& a);

}  // namespace ziri::pdf_semnatura
