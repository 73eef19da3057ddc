/*
 * Gives a fixture picture the look of a scan. degradeaza works on a copy in a fixed order: it
 * turns the picture about its centre by bilinear resampling, applies a separable Gaussian blur,
 * then maps each grey level linearly into [negru, alb] and adds Gaussian noise. The input picture
 * is left untouched, and the noise comes from an mt19937 seeded with samanta, so the same
 * Degradare gives the same bytes on every run.
 */
#include "comun/degradare.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>
#include <vector>

namespace ziri::teanc::test {

namespace {

std::uint8_t octet(double v) {
  return static_cast<std::uint8_t>(std::clamp(std::lround(v), 0L, 255L));
}

// Maps each output pixel back through the rotation to a source point. A point whose 2x2
// neighbourhood leaves the picture keeps the white from poza_alba, which is why the corners turned
// in come out white. Zero degrees returns a plain copy.
Poza rotita(const Poza& p, double grade) {
  if (grade == 0) return p;
  Poza o = poza_alba(p.latime, p.inaltime);
  const double a = grade * std::numbers::pi / 180, c = std::cos(a), s = std::sin(a);
  const double cx = p.latime / 2.0, cy = p.inaltime / 2.0;
  for (std::uint32_t y = 0; y < o.inaltime; ++y)
    for (std::uint32_t x = 0; x < o.latime; ++x) {
      // Bilinear sample of the source point that lands here.
      const double dx = x - cx, dy = y - cy;
      const double sx = c * dx - s * dy + cx, sy = s * dx + c * dy + cy;
      const double fx = std::floor(sx), fy = std::floor(sy);
      if (fx < 0 || fy < 0 || fx + 1 >= p.latime || fy + 1 >= p.inaltime) continue;
      const auto ix = static_cast<std::size_t>(fx), iy = static_cast<std::size_t>(fy);
      const double tx = sx - fx, ty = sy - fy;
      auto v = [&](std::size_t xx, std::size_t yy) { return double(p.pixeli[yy * p.latime + xx]); };
      o.pixeli[std::size_t(y) * o.latime + x] =
          octet((v(ix, iy) * (1 - tx) + v(ix + 1, iy) * tx) * (1 - ty) +
                (v(ix, iy + 1) * (1 - tx) + v(ix + 1, iy + 1) * tx) * ty);
    }
  return o;
}

// Kernel radius is 3 sigma rounded up, so sigma 1.2 gives r = 4 and 9 taps. The weights are
// normalised to sum 1, so flat areas keep their grey. The horizontal pass fills a double buffer
// and the vertical pass rounds once; edge pixels are repeated.
void estompeaza(Poza& p, double sigma) {
  if (sigma <= 0) return;
  const int r = static_cast<int>(std::ceil(3 * sigma));
  std::vector<double> k(2 * r + 1);
  double suma = 0;
  for (int i = -r; i <= r; ++i) suma += k[i + r] = std::exp(-i * i / (2 * sigma * sigma));
  for (double& v : k) v /= suma;
  const int w = static_cast<int>(p.latime), h = static_cast<int>(p.inaltime);
  std::vector<double> t(p.pixeli.size());
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      double v = 0;
      for (int i = -r; i <= r; ++i)
        v += k[i + r] * p.pixeli[std::size_t(y) * w + std::clamp(x + i, 0, w - 1)];
      t[std::size_t(y) * w + x] = v;
    }
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      double v = 0;
      for (int i = -r; i <= r; ++i)
        v += k[i + r] * t[std::size_t(std::clamp(y + i, 0, h - 1)) * w + x];
      p.pixeli[std::size_t(y) * w + x] = octet(v);
    }
}

}  // namespace

Poza degradeaza(const Poza& p, const Degradare& d) {
  Poza o = rotita(p, d.grade);
  estompeaza(o, d.neclaritate);
  std::mt19937 r(d.samanta);
  // normal_distribution needs a positive sigma, so 1 is used when noise is off; it is never drawn
  // from then.
  std::normal_distribution<double> zgomot(0, d.zgomot > 0 ? d.zgomot : 1);
  // With negru 40 and alb 200, scara is 160/255, so 0 maps to 40 and 255 maps to 200 before noise.
  const double scara = (d.alb - d.negru) / 255.0;
  for (auto& v : o.pixeli) v = octet(d.negru + v * scara + (d.zgomot > 0 ? zgomot(r) : 0));
  return o;
}

}  // namespace ziri::teanc::test
