#pragma once
// A lone Flate filter of a page image, decoded here rather than by qpdf:
// libdeflate inflates the whole stream at once into a buffer sized from the
// image, and the PNG and TIFF predictors are undone in place. qpdf's zlib
// pipeline and its byte-at-a-time predictors took most of a Flate page's time.
// Only parameters whose reading is certain are taken here; anything else
// (odd predictor values, rows of another layout than the image's) is left to
// qpdf, which decides as before.

#ifndef POINTERHOLDER_TRANSITION
#define POINTERHOLDER_TRANSITION 4
#endif
#include <cstddef>
#include <cstdint>
#include <optional>
#include <qpdf/QPDFObjectHandle.hh>
#include <span>

namespace ziri::teanc {

// A predictor row's bits (/Columns × /Colors × /BitsPerComponent) at most:
// 16 MiB, for our loop and for qpdf's alike.
inline constexpr std::uint64_t kBitiPeRand = std::uint64_t{1} << 27;

// Predictor parameters as qpdf reads them (its /Columns default is 0).
struct Predictor {
  enum class Fel { Niciunul, Tiff, Png };
  Fel fel = Fel::Niciunul;
  std::uint32_t culori = 1;
  std::uint32_t biti = 8;
  std::uint32_t coloane = 0;
  // Bytes of one row of samples, without PNG's tag byte.
  std::size_t octeti_rand() const;
  // Bytes a row takes in the stream: PNG puts a tag byte before each.
  std::size_t octeti_stocati() const { return octeti_rand() + (fel == Fel::Png ? 1 : 0); }
};

// The predictor of a lone Flate filter's /DecodeParms (a dictionary, null,
// or an array of one of those); nothing when qpdf is to decide: a value that
// is not an integer, /Predictor other than 1, 2 or 10–15, /BitsPerComponent
// other than 1, 2, 4, 8 or 16, /Columns or /Colors below 1, or a row of more
// than 2^27 bits (what qpdf is not let to reserve either).
std::optional<Predictor> predictorul(QPDFObjectHandle parametri);

// Undoes the predictor on `randuri` rows stored at `date`, as qpdf does: PNG
// rows each begin with their tag (a tag above 4 leaves the row as stored), the
// first row is predicted from zeros; TIFF differences restart at every row,
// and the bits past a row's last sample come out 0. The samples end packed at
// `date`, `randuri` × octeti_rand() bytes. Nothing to undo for Niciunul.
void desfa_predictorul(const Predictor& p, std::uint8_t* date, std::size_t randuri);

enum class Inflat {
  Bun,       // exactly the size asked
  Stricat,   // not a zlib stream, damaged, cut before its checksum, or shorter
  PreaMult,  // longer than asked: the caller reads it another way if it wants
};

// Inflates one zlib stream (RFC 1950) into `iesire`. The checksum must be
// there but is not checked, as qpdf's reading lets a wrong one pass.
Inflat inflateaza(std::span<const std::uint8_t> zlib, std::span<std::uint8_t> iesire);

}  // namespace ziri::teanc
