/*
 * Places the signature box on a page. The visible area is the media box intersected with the crop
 * box. When /Rotate is 0 and kLocFix lies inside that area, the result is empty. Otherwise the box
 * is laid out on the page as it is shown, upright at the bottom right, and mapped back into page
 * coordinates with a matrix for the rotation.
 */
#include <fmt/format.h>

#include <algorithm>
#include <qpdf/QPDFPageObjectHelper.hh>

#include "pdf_semnatura/intern.h"

namespace ziri::pdf_semnatura {

namespace {

// Corners are ordered, so [612 792 0 0] becomes {0, 0, 612, 792}; anything but an array of four
// numbers gives nullopt.
std::optional<Dreptunghi> cutie(QPDFObjectHandle tablou) {
  if (!tablou.isArray() || tablou.getArrayNItems() != 4) return std::nullopt;
  double v[4];
  for (int i = 0; i < 4; ++i) {
    QPDFObjectHandle e = tablou.getArrayItem(i);
    if (!e.isNumber()) return std::nullopt;
    v[i] = e.getNumericValue();
  }
  return Dreptunghi{std::min(v[0], v[2]), std::min(v[1], v[3]), std::max(v[0], v[2]),
                    std::max(v[1], v[3])};
}

// Two decimals, then trailing zeros and point dropped: 12.50 gives "12.5", 3.00 gives "3", and
// -0.001 gives "-0", written "0".
std::string numar_pdf(double v) {
  std::string t = fmt::format("{:.2f}", v);
  while (t.back() == '0') t.pop_back();
  if (t.back() == '.') t.pop_back();
  return t == "-0" ? "0" : t;
}

}  // namespace

std::string dreptunghi_pdf(const Dreptunghi& d) {
  return fmt::format("[{} {} {} {}]", numar_pdf(d.x0), numar_pdf(d.y0), numar_pdf(d.x1),
                     numar_pdf(d.y1));
}

Asezare asezare(QPDFObjectHandle pagina) {
  QPDFPageObjectHelper ajutor(pagina);
  auto media = cutie(ajutor.getMediaBox());
  auto decupata = cutie(ajutor.getCropBox());
  if (!media) return {};
  Dreptunghi c = *media;
  if (decupata) {
    // What lies outside the media box is not shown.
    c = {std::max(c.x0, decupata->x0), std::max(c.y0, decupata->y0), std::min(c.x1, decupata->x1),
         std::min(c.y1, decupata->y1)};
    // A crop box that does not overlap the media box is ignored.
    if (c.x0 >= c.x1 || c.y0 >= c.y1) c = *media;
  }
  if (c.x1 - c.x0 <= 0 || c.y1 - c.y0 <= 0) return {};
  QPDFObjectHandle r = ajutor.getAttribute("/Rotate", false);
  // Rotation brought into 0..359, so -90 becomes 270; a value that is not a multiple of 90 counts
  // as 0.
  long long rotire = r.isInteger() ? ((r.getIntValue() % 360) + 360) % 360 : 0;
  if (rotire % 90 != 0) rotire = 0;
  bool fix_inauntru =
      kLocFix.x0 >= c.x0 && kLocFix.y0 >= c.y0 && kLocFix.x1 <= c.x1 && kLocFix.y1 <= c.y1;
  if (rotire == 0 && fix_inauntru) return {};

  // The shown page, origin in its shown bottom-left corner; the box in it
  // is always upright, 200 by 60 or scaled down.
  bool culcat = rotire == 90 || rotire == 270;
  double latime = culcat ? c.y1 - c.y0 : c.x1 - c.x0;
  double inaltime = culcat ? c.x1 - c.x0 : c.y1 - c.y0;
  double w = kLatimeCaseta, h = kInaltimeCaseta, dreapta = 0, jos = 0;
  // The box keeps kLocFix's distance from the shown right and bottom edges.
  if (fix_inauntru) dreapta = c.x1 - kLocFix.x1, jos = kLocFix.y0 - c.y0;
  if (!fix_inauntru || dreapta + w > latime || jos + h > inaltime) {
    // Otherwise it goes into the corner, scaled down but never up with its ratio kept: a page 150
    // wide gives 0.75, so a 150 by 45 box.
    double scara = std::min({1.0, latime / w, inaltime / h});
    w *= scara, h *= scara, dreapta = 0, jos = 0;
  }
  // u counts from the shown left edge, v from the shown bottom.
  double u0 = latime - dreapta - w, u1 = latime - dreapta, v0 = jos, v1 = jos + h;
  // Back into the page's own coordinates: a shown point (u, v) on a page
  // that the viewer turns clockwise by `rotire`.
  Dreptunghi d;
  std::string matrice;
  switch (rotire) {
    case 0:
      d = {c.x0 + u0, c.y0 + v0, c.x0 + u1, c.y0 + v1};
      break;
    case 90:
      // At 90 degrees shown u runs up the page from c.y0, and shown v runs left from c.x1.
      d = {c.x1 - v1, c.y0 + u0, c.x1 - v0, c.y0 + u1}, matrice = "[0 1 -1 0 0 0]";
      break;
    case 180:
      d = {c.x1 - u1, c.y1 - v1, c.x1 - u0, c.y1 - v0}, matrice = "[-1 0 0 -1 0 0]";
      break;
    default:
      d = {c.x0 + v0, c.y1 - u1, c.x0 + v1, c.y1 - u0}, matrice = "[0 -1 1 0 0 0]";
      break;
  }
  return {d, matrice};
}

}  // namespace ziri::pdf_semnatura
