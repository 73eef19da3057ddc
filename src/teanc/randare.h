#pragma once
// Drawing a whole page as it is shown, for pages whose picture is not one
// image: strips, forms, filters not decoded here.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "teanc/imagini.h"

namespace poppler {
class document;
}

namespace ziri::teanc {

// Resolution a page is drawn at when its images tell none, and the bounds of any other.
inline constexpr double kRezolutieImplicita = 300;
inline constexpr double kRezolutieMinima = 100;
inline constexpr double kRezolutieMaxima = 600;

// Pages of one PDF drawn by poppler. Its documents must not be used from two
// threads at once: each drawing takes one of its own from a pool (loading
// another when all are busy), so there is at most one per worker.
class RandarePagini {
 public:
  // `pdf` must outlive this object: the documents read it in place.
  explicit RandarePagini(std::span<const std::uint8_t> pdf);
  ~RandarePagini();
  RandarePagini(const RandarePagini&) = delete;
  RandarePagini& operator=(const RandarePagini&) = delete;

  // The grey picture of page `index` (from 0) at `rezolutie` dots per inch
  // (kRezolutieImplicita for 0, else within the bounds), lowered until the
  // picture is within kPixeliMaxim; the share of the pixel budget is taken
  // for `detinator` before drawing. Nothing when poppler cannot load the
  // document or the page. Any thread.
  std::optional<PozaGri> randeaza(std::uint32_t index, double rezolutie,
                                  DetinatorPixeli& detinator);

 private:
  std::unique_ptr<poppler::document> ia_document();
  void da_inapoi(std::unique_ptr<poppler::document> d);

  std::span<const std::uint8_t> pdf_;
  std::mutex m_;
  std::vector<std::unique_ptr<poppler::document>> libere_;
};

// Resolution at which a page of `latime_pt` × `inaltime_pt` points is drawn for
// `rezolutie` asked: the bounds above, then lowered to kPixeliMaxim pixels.
double rezolutia_desenului(double latime_pt, double inaltime_pt, double rezolutie);

}  // namespace ziri::teanc
