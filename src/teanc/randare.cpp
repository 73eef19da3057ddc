/*
 * Draws single pages of a PDF held in memory as 8-bit grey pictures with poppler. Documents loaded
 * from the bytes wait in a pool under `m_`: `randeaza` takes one, or loads a new one when the pool
 * is empty, and a guard puts it back when the call ends. The resolution is clamped and then
 * lowered until the drawing fits kPixeliMaxim. The pixel budget for twice that size is reserved
 * before poppler draws, and the rows are then copied without their padding.
 */
#include "teanc/randare.h"

#include <poppler-document.h>
#include <poppler-global.h>
#include <poppler-image.h>
#include <poppler-page-renderer.h>
#include <poppler-page.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

namespace ziri::teanc {

namespace {

// Swallows poppler's diagnostics; the constructor installs it once per process.
void fara_mesaj(const std::string&, void*) {}

// Pixels of the drawing of w × h points at `rezolutie`, with room for poppler's rounding.
std::uint64_t pixeli_desen(double latime_pt, double inaltime_pt, double rezolutie) {
  // The +1 on each side covers poppler rounding up: 612 × 792 pt at 300 dpi gives 2551 × 3301.
  const double w = std::ceil(latime_pt * rezolutie / 72) + 1,
               h = std::ceil(inaltime_pt * rezolutie / 72) + 1;
  return static_cast<std::uint64_t>(w) * static_cast<std::uint64_t>(h);
}

}  // namespace

double rezolutia_desenului(double latime_pt, double inaltime_pt, double rezolutie) {
  double r = rezolutie > 0 ? std::clamp(rezolutie, kRezolutieMinima, kRezolutieMaxima)
                           : kRezolutieImplicita;
  latime_pt = std::abs(latime_pt), inaltime_pt = std::abs(inaltime_pt);
  // Written as `!(x > 0)` so NaN sizes are rejected too.
  if (!(latime_pt > 0) || !(inaltime_pt > 0)) return 0;
  // Pixels grow with r squared, so each step scales r by the square root of the overshoot, but by
  // at least 1% so that a ratio near 1 still moves; ending at or below 1 dpi yields 0.
  while (r > 1 && pixeli_desen(latime_pt, inaltime_pt, r) > kPixeliMaxim)
    r *= std::min(0.99, std::sqrt(static_cast<double>(kPixeliMaxim) /
                                  static_cast<double>(pixeli_desen(latime_pt, inaltime_pt, r))));
  return r > 1 ? r : 0;
}

RandarePagini::RandarePagini(std::span<const std::uint8_t> pdf) : pdf_(pdf) {
  static std::once_flag o;
  std::call_once(o, [] { poppler::set_debug_error_function(fara_mesaj, nullptr); });
}

RandarePagini::~RandarePagini() = default;

std::unique_ptr<poppler::document> RandarePagini::ia_document() {
  {
    std::lock_guard l(m_);
    if (!libere_.empty()) {
      auto d = std::move(libere_.back());
      libere_.pop_back();
      return d;
    }
  }
  // poppler takes the length as an int.
  if (pdf_.size() > static_cast<std::size_t>(INT_MAX)) return nullptr;
  std::unique_ptr<poppler::document> d(poppler::document::load_from_raw_data(
      reinterpret_cast<const char*>(pdf_.data()), static_cast<int>(pdf_.size())));
  // A password-locked document is dropped here and never enters the pool.
  if (!d || d->is_locked()) return nullptr;
  return d;
}

void RandarePagini::da_inapoi(std::unique_ptr<poppler::document> d) {
  std::lock_guard l(m_);
  libere_.push_back(std::move(d));
}

std::optional<PozaGri> RandarePagini::randeaza(std::uint32_t index, double rezolutie,
                                               DetinatorPixeli& detinator) {
  std::unique_ptr<poppler::document> doc = ia_document();
  if (!doc) return std::nullopt;
  // Hands the document back on every return below, the early ones included.
  struct Inapoi {
    RandarePagini& r;
    std::unique_ptr<poppler::document>& d;
    ~Inapoi() { r.da_inapoi(std::move(d)); }
  } inapoi{*this, doc};

  // A negative page count is treated as 0.
  if (index >= static_cast<std::uint32_t>(std::max(doc->pages(), 0))) return std::nullopt;
  std::unique_ptr<poppler::page> pagina(doc->create_page(static_cast<int>(index)));
  if (!pagina) return std::nullopt;
  const poppler::rectf cadru = pagina->page_rect(poppler::crop_box);
  const double r = rezolutia_desenului(cadru.width(), cadru.height(), rezolutie);
  if (r <= 0) return std::nullopt;
  const std::uint64_t n = pixeli_desen(cadru.width(), cadru.height(), r);
  // poppler's own bitmap and the copy handed on live together for a moment.
  PozaGri poza{RezervarePixeli::ia(2 * n, detinator), {}, 0, 0};

  poppler::page_renderer desenator;
  desenator.set_image_format(poppler::image::format_gray8);
  desenator.set_render_hint(poppler::page_renderer::antialiasing, true);
  desenator.set_render_hint(poppler::page_renderer::text_antialiasing, true);
  const poppler::image desen = desenator.render_page(pagina.get(), r, r);
  // The reserved share covers only n pixels, so a larger drawing is refused.
  if (!desen.is_valid() || desen.width() <= 0 || desen.height() <= 0 ||
      static_cast<std::uint64_t>(desen.width()) * static_cast<std::uint64_t>(desen.height()) > n)
    return std::nullopt;
  poza.latime = static_cast<std::uint32_t>(desen.width());
  poza.inaltime = static_cast<std::uint32_t>(desen.height());
  poza.pixeli.resize(std::size_t{poza.latime} * poza.inaltime);
  const char* sursa = desen.const_data();
  // Row by row, because poppler's `bytes_per_row` may exceed the width.
  for (std::uint32_t y = 0; y < poza.inaltime; ++y)
    std::memcpy(
        poza.pixeli.data() + std::size_t{y} * poza.latime,
        sursa + static_cast<std::size_t>(y) * static_cast<std::size_t>(desen.bytes_per_row()),
        poza.latime);
  return poza;
}

}  // namespace ziri::teanc
