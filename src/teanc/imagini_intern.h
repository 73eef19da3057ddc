#pragma once
// What the pieces of the image decoding share: the stored bytes as a span,
// qpdf's filters run off the document, and rows of samples turned to grey.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <qpdf/Pipeline.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <span>
#include <string>
#include <vector>

#include "teanc/imagini.h"
#include "teanc/pixeli.h"
#include "teanc/spatiu_cautare.h"

namespace ziri::teanc {

inline std::span<const std::uint8_t> octeti(const std::shared_ptr<const std::string>& s) {
  if (!s) return {};
  return {reinterpret_cast<const std::uint8_t*>(s->data()), s->size()};
}

inline std::uint8_t luma(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  return static_cast<std::uint8_t>((299u * r + 587u * g + 114u * b) / 1000);
}

// Components of samples, by a substring of the colour-space name.
std::size_t componente(const std::optional<std::string>& spatiu);

// A sink for decoded bytes that counts every byte and refuses past `cap`,
// so qpdf never hands over more than that; keeps the first `pastreaza`.
class PipelineOcteti : public Pipeline {
 public:
  PipelineOcteti(std::uint64_t cap, std::size_t pastreaza)
      : Pipeline("teanc-octeti", nullptr), cap_(cap), pastreaza_(pastreaza) {}
  void write(unsigned char const* date, size_t marime) override;
  void finish() override {}
  std::string& octeti() { return octeti_; }

 private:
  std::uint64_t cap_;
  std::size_t pastreaza_;
  std::uint64_t total_ = 0;
  std::string octeti_;
};

// qpdf sizes its predictor row buffers by /Columns × /Colors ×
// /BitsPerComponent: a hostile value must not make it reserve gigabytes.
bool predictori_marginiti(QPDFObjectHandle parametri);

// The stored bytes of a stream through the filters of `filtre` that qpdf can
// decode (everything lossless), with `parametri` as their /DecodeParms. The
// filters are applied on a stream of a document of its own, so this runs on
// any thread. False when qpdf cannot decode a filter, reports an error or a
// warning, or `iesire` refuses the data.
bool decodeaza_cu_qpdf(const std::shared_ptr<const std::string>& date,
                       std::span<const std::string> filtre, QPDFObjectHandle parametri,
                       Pipeline& iesire);

// The decode parameters as given, or those of the first `n` filters only:
// the element of each filter in an array, a dictionary only for a lone filter.
QPDFObjectHandle parametrii_primelor(const std::string& text, std::size_t n, std::size_t filtre);

// How the samples of one row, padded to a byte, become grey pixels.
struct Rand {
  std::uint32_t latime = 0;
  std::int64_t biti = 8;  // 1, 2, 4, 8 or 16
  std::size_t componente = 1;
  const std::array<std::uint8_t, 256>* paleta = nullptr;
  std::size_t octeti = 0;

  // `inaltime` rows of samples, packed one after the other, to a picture.
  void randuri_in_gri(const std::uint8_t* s, std::uint32_t inaltime, std::uint8_t* o) const {
    for (std::uint32_t y = 0; y < inaltime; ++y)
      in_gri(s + y * octeti, o + std::size_t{y} * latime);
  }

  void in_gri(const std::uint8_t* s, std::uint8_t* o) const;
};

// The row layout `in_gri` reads; nothing for a depth it refuses.
std::optional<Rand> randul(std::uint32_t latime, std::int64_t biti,
                           const std::optional<std::string>& spatiu,
                           const std::array<std::uint8_t, 256>* paleta);

// A sink that turns decoded samples into grey rows as they come, so the
// samples (three or six bytes a pixel for colour) are never held whole.
// Counts every byte against kInflatMaxim; bytes past the picture are ignored.
class PipelineGri : public Pipeline {
 public:
  PipelineGri(const Rand& rand, std::uint32_t inaltime, Pixeli& poza)
      : Pipeline("teanc-gri", nullptr), rand_(rand), inaltime_(inaltime), poza_(poza) {
    if (rand_.octeti == 0) randuri_ = inaltime_;
  }
  void write(unsigned char const* date, size_t marime) override;
  void finish() override {}
  bool complet() const { return randuri_ == inaltime_; }

 private:
  void pune(const std::uint8_t* mostre);

  Rand rand_;
  std::uint32_t inaltime_;
  Pixeli& poza_;
  std::vector<std::uint8_t> partial_;
  std::uint32_t randuri_ = 0;
  std::uint64_t total_ = 0;
};

// The pixel buffer kept from the worker's last picture, emptied.
Pixeli ia_tampon(SpatiuCautare& spatiu);
// Keeps a picture's buffer for the worker's next one, when it is worth keeping.
void pastreaza_tampon(SpatiuCautare& spatiu, Pixeli&& t);

}  // namespace ziri::teanc
