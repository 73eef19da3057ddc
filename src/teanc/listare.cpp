/*
 * Lists the images a PDF page draws and judges whether the page's code can be searched image by
 * image or the page must be drawn as one picture. listeaza_pagina turns inline images into
 * XObjects and walks the content with Continut. Continut tracks the transformation matrix through
 * q, Q, cm and nested forms, and records each image Do with its matrix and resolution. The images
 * of the resource dictionary are then read, followed by those found only in forms. When the page
 * must be drawn, asezarile tries to place it as unrotated strips at one scale on whole pixels, and
 * compune later pastes their grey pictures onto a white canvas.
 */
#include "teanc/listare.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <new>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <set>

#include "teanc/cautare_cod.h"

namespace ziri::teanc {

namespace {

// Forms inside forms deeper than this are not followed.
constexpr int kAdancimeForme = 8;

// Judges by the last non-empty filter only, the one that yields the stored image. An empty list
// leaves the empty name, which counts as decoded. [FlateDecode, DCTDecode] passes through
// DCTDecode; a final JBIG2Decode does not.
bool filtru_decodat(const ImaginePagina& im) {
  static const std::set<std::string> kDecodate = {"",
                                                  "FlateDecode",
                                                  "Fl",
                                                  "LZWDecode",
                                                  "LZW",
                                                  "RunLengthDecode",
                                                  "RL",
                                                  "AHx",
                                                  "ASCIIHexDecode",
                                                  "A85",
                                                  "ASCII85Decode",
                                                  "DCTDecode",
                                                  "DCT",
                                                  "CCITTFaxDecode",
                                                  "CCF",
                                                  "JPXDecode"};
  std::string ultimul;
  for (const auto& f : im.filtre)
    if (!f.empty()) ultimul = f;
  return kDecodate.contains(ultimul);
}

// The linear part and offset of a transformation, as `cm` gives it.
struct Matrice {
  // The defaults are the identity. In PDF's row-vector form, (x, y) goes to (a x + c y + e, b x +
  // d y + f).
  double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
  // m applied first, then this one (PDF's m × this).
  Matrice dupa(const Matrice& m) const {
    // Example: m a translation with e = 10 and this a scale by 2 give e = 10 × 2 + 0 = 20, so the
    // translation is scaled after it is applied.
    return {m.a * a + m.b * c, m.a * b + m.b * d,     m.c * a + m.d * c,
            m.c * b + m.d * d, m.e * a + m.f * c + e, m.e * b + m.f * d + f};
  }
};

std::optional<Matrice> matrice(std::vector<QPDFObjectHandle>& operanzi, std::size_t de_la) {
  // Needs six numeric operands from de_la on. A missing or non-numeric one gives nothing, so a
  // malformed cm or /Matrix leaves the matrix unchanged.
  if (operanzi.size() < de_la + 6) return std::nullopt;
  double v[6];
  for (int i = 0; i < 6; ++i)
    if (!operanzi[de_la + i].getValueAsNumber(v[i])) return std::nullopt;
  return Matrice{v[0], v[1], v[2], v[3], v[4], v[5]};
}

// One image drawn, with the sharpest resolution it is drawn at.
struct Desenata {
  // Each Do adds one entry, so an image drawn twice appears twice, each time with its own matrix.
  QPDFObjectHandle flux;
  double rezolutie = 0;
  Matrice m;
};

// Follows the content of a page or form: the graphics state's matrix through
// q, Q and cm, and every Do of an image or a form.
class Continut : public QPDFObjectHandle::ParserCallbacks {
 public:
  // forme_vazute and desenate are shared by reference with the Continut of every nested form, so
  // all images of the page collect in one list.
  Continut(QPDFObjectHandle resurse, Matrice m, int adancime, std::set<QPDFObjGen>& forme_vazute,
           std::vector<Desenata>& desenate)
      : resurse_(resurse),
        stiva_{m},
        adancime_(adancime),
        forme_vazute_(forme_vazute),
        desenate_(desenate) {}

  // Operands accumulate until an operator arrives and are cleared after every operator, known or
  // not, so stray operands never reach the next operator.
  void handleObject(QPDFObjectHandle o) override {
    if (!o.isOperator()) {
      operanzi_.push_back(o);
      return;
    }
    const std::string op = o.getOperatorValue();
    if (op == "q") {
      stiva_.push_back(stiva_.back());
    } else if (op == "Q") {
      // An unbalanced Q never pops the starting state, so stiva_ is never empty and back() stays
      // valid.
      if (stiva_.size() > 1) stiva_.pop_back();
    } else if (op == "cm") {
      // cm takes the last six operands. The given matrix is applied before the current one, as
      // PDF's cm requires.
      if (auto m =
              matrice(operanzi_, operanzi_.size() - std::min<std::size_t>(6, operanzi_.size())))
        stiva_.back() = stiva_.back().dupa(*m);
    } else if (op == "Do" && !operanzi_.empty() && operanzi_.back().isName()) {
      deseneaza(operanzi_.back().getName());
    }
    operanzi_.clear();
  }
  void handleEOF() override {}

 private:
  void deseneaza(const std::string& nume) {
    if (!resurse_.isDictionary()) return;
    QPDFObjectHandle x = resurse_.getKey("/XObject");
    if (!x.isDictionary()) return;
    QPDFObjectHandle flux = x.getKey(nume);
    if (!flux.isStream()) return;
    QPDFObjectHandle d = flux.getDict();
    QPDFObjectHandle subtip = d.getKey("/Subtype");
    if (!subtip.isName()) return;
    const Matrice& m = stiva_.back();
    if (subtip.getName() == "/Image") {
      // The image's unit square becomes the vectors (a, b) and (c, d), in points.
      const double lat_pt = std::hypot(m.a, m.b), inalt_pt = std::hypot(m.c, m.d);
      double rezolutie = 0;
      QPDFObjectHandle w = d.getKey("/Width"), h = d.getKey("/Height");
      // Dots per inch along each side, keeping the sharper: 1200 pixels across 288 points give
      // 1200 × 72 / 288 = 300 dpi. Missing sizes or a flattened matrix leave 0.
      if (w.isInteger() && h.isInteger() && lat_pt > 0 && inalt_pt > 0)
        rezolutie = std::max(static_cast<double>(w.getIntValue()) * 72 / lat_pt,
                             static_cast<double>(h.getIntValue()) * 72 / inalt_pt);
      desenate_.push_back({flux, rezolutie, m});
      return;
    }
    // Forms nested deeper than the limit, and XObjects that are neither image nor form, add
    // nothing.
    if (subtip.getName() != "/Form" || adancime_ >= kAdancimeForme) return;
    // A form already open on the current chain is not entered again, which stops a form that draws
    // itself. The entry is erased afterwards, so the same form drawn twice in sequence is followed
    // both times.
    if (!forme_vazute_.insert(flux.getObjGen()).second) return;
    Matrice interior = m;
    if (auto fm = d.getKey("/Matrix"); fm.isArray()) {
      std::vector<QPDFObjectHandle> v = fm.getArrayAsVector();
      // The form's /Matrix is applied before the matrix in force at the Do.
      if (auto mf = matrice(v, 0)) interior = m.dupa(*mf);
    }
    // The form looks names up only in its own /Resources; without them, its Do operators find no
    // XObject dictionary.
    Continut forma(d.getKey("/Resources"), interior, adancime_ + 1, forme_vazute_, desenate_);
    try {
      flux.parseAsContents(&forma);
    } catch (const std::bad_alloc&) {
      // Running out of memory ends the whole listing rather than being taken as a damaged form.
      throw;
    } catch (const std::exception&) {
      // A form whose content cannot be read adds what was read before the fault.
    }
    forme_vazute_.erase(flux.getObjGen());
  }

  QPDFObjectHandle resurse_;
  // Graphics-state matrices, with the matrix given to the constructor at the bottom.
  std::vector<Matrice> stiva_;
  int adancime_;
  std::set<QPDFObjGen>& forme_vazute_;
  std::vector<Desenata>& desenate_;
  std::vector<QPDFObjectHandle> operanzi_;
};

// The placement of every image drawn, when the page is images side by side;
// reads the bytes of the small ones too.
std::optional<Compunere> asezarile(const std::vector<Desenata>& desenate,
                                   const std::map<QPDFObjGen, std::size_t>& loc,
                                   std::vector<ImaginePagina>& imagini, FluxuriCitite& citite) {
  // stanga and sus are the left and top edges in page points. sus is m.f + m.d because PDF's y
  // axis points up.
  struct Loc {
    std::size_t i;
    double stanga, sus;  // points
    std::uint32_t w, h;
  };
  std::vector<Loc> locuri;
  std::set<QPDFObjGen> vazute;
  double scara = 0;  // pixels per point
  // Relative tolerance of 0.2% of the second value.
  const auto aproape = [](double a, double b) { return std::abs(a - b) <= 0.002 * std::abs(b); };
  for (const auto& d : desenate) {
    const QPDFObjGen og = d.flux.getObjGen();
    const auto it = loc.find(og);
    // An image drawn twice, or one missing from the list, means the page is not simple strips.
    if (!vazute.insert(og).second || it == loc.end()) return std::nullopt;
    const ImaginePagina& im = imagini[it->second];
    const Matrice& m = d.m;
    const std::uint32_t w = dimensiune(im.latime), h = dimensiune(im.inaltime);
    // Every image must be decoded here and have a size. Its scales must be positive, so it is not
    // mirrored, and any rotation or shear must stay below a millionth of its scale.
    if (!filtru_decodat(im) || w == 0 || h == 0 || !(m.a > 0) || !(m.d > 0) ||
        std::abs(m.b) > 1e-6 * m.a || std::abs(m.c) > 1e-6 * m.d)
      return std::nullopt;
    // Pixels per point on each axis. The two must agree with each other and with the first image's
    // scale, so all strips share one scale.
    const double sx = w / m.a, sy = h / m.d;
    if (!aproape(sx, sy) || (scara > 0 && !aproape(sx, scara))) return std::nullopt;
    if (scara == 0) scara = sx;
    locuri.push_back({it->second, m.e, m.f + m.d, w, h});
  }
  if (locuri.empty()) return std::nullopt;
  double stanga = locuri[0].stanga, sus = locuri[0].sus;
  for (const auto& l : locuri) stanga = std::min(stanga, l.stanga), sus = std::max(sus, l.sus);
  Compunere c;
  std::uint64_t latime = 0, inaltime = 0;
  for (const auto& l : locuri) {
    // Offsets from the top left of the union, in pixels, with y flipped. Example: strips of 1000 ×
    // 500 pixels drawn on 240 × 120 points give 4.1667 pixels a point; a strip whose top is at
    // 600, under one whose top is at 720, lands at y = 120 × 4.1667 = 500.
    const double x = (l.stanga - stanga) * scara, y = (sus - l.sus) * scara;
    // An offset more than 0.05 pixel away from a whole number would need resampling, so it refuses
    // the composition.
    if (std::abs(x - std::round(x)) > 0.05 || std::abs(y - std::round(y)) > 0.05)
      return std::nullopt;
    const auto xi = static_cast<std::uint64_t>(std::round(x)),
               yi = static_cast<std::uint64_t>(std::round(y));
    latime = std::max(latime, xi + l.w);
    inaltime = std::max(inaltime, yi + l.h);
    // The canvas is checked against kPixeliMaxim each time it grows, before any of it is reserved.
    if (latime * inaltime > kPixeliMaxim) return std::nullopt;
    c.asezari.push_back({l.i, static_cast<std::uint32_t>(xi), static_cast<std::uint32_t>(yi)});
  }
  c.latime = static_cast<std::uint32_t>(latime);
  c.inaltime = static_cast<std::uint32_t>(inaltime);
  // Images whose stored bytes were not kept at listing are read again with the third argument
  // true. Any failure drops the composition.
  for (const auto& d : desenate) {
    ImaginePagina& im = imagini[loc.at(d.flux.getObjGen())];
    if (im.date_flux && !im.date_flux->empty()) continue;
    auto cu_octeti = citeste_imaginea(d.flux, citite, true);
    if (!cu_octeti) return std::nullopt;
    im = std::move(*cu_octeti);
  }
  return c;
}

}  // namespace

std::optional<PozaGri> compune(std::span<const ImaginePagina> imagini, const Compunere& c,
                               SpatiuCautare& spatiu) {
  const std::uint64_t n = std::uint64_t{c.latime} * c.inaltime;
  // An empty canvas, or one above kPixeliMaxim, is refused before any reservation.
  if (n == 0 || n > kPixeliMaxim) return std::nullopt;
  PozaGri poza{RezervarePixeli::ia(n, spatiu.pixeli), {}, c.latime, c.inaltime};
  // Areas no image covers stay white (255).
  poza.pixeli.assign(n, 255);
  for (const auto& a : c.asezari) {
    if (a.imagine >= imagini.size()) return std::nullopt;
    const ImaginePagina& im = imagini[a.imagine];
    // Each piece is decoded in turn and must come out at its declared size and fit inside the
    // canvas; one failure drops the whole picture. Where placements overlap, later ones overwrite
    // earlier ones.
    const auto bucata = poza_gri(im, spatiu);
    if (!bucata || bucata->latime != dimensiune(im.latime) ||
        bucata->inaltime != dimensiune(im.inaltime) || a.x + bucata->latime > c.latime ||
        a.y + bucata->inaltime > c.inaltime)
      return std::nullopt;
    for (std::uint32_t y = 0; y < bucata->inaltime; ++y)
      std::memcpy(poza.pixeli.data() + std::size_t{a.y + y} * c.latime + a.x,
                  bucata->pixeli.data() + std::size_t{y} * bucata->latime, bucata->latime);
  }
  return poza;
}

ListarePagina listeaza_pagina(QPDF& document, QPDFObjGen og, FluxuriCitite& citite) {
  ListarePagina rezultat;
  try {
    QPDFObjectHandle p = document.getObject(og);
    if (!p.isDictionary()) return rezultat;
    QPDFPageObjectHelper pagina(p);
    // Records whether an XObject dictionary existed before inline images were converted, so one
    // created by the conversion can be told apart.
    QPDFObjectHandle inainte = pagina.getAttribute("/Resources", false);
    const bool avea_xobiecte = inainte.isDictionary() && inainte.getKey("/XObject").isDictionary();
    try {
      pagina.externalizeInlineImages(0, false);
    } catch (const std::bad_alloc&) {
      throw;
    } catch (const std::exception&) {
      // Content qpdf cannot rewrite: its XObjects are still listed.
    }
    QPDFObjectHandle resurse = pagina.getAttribute("/Resources", false);
    if (!resurse.isDictionary()) return rezultat;
    QPDFObjectHandle xobiecte = resurse.getKey("/XObject");
    // Only inline images converted here may have made the dictionary.
    if (!xobiecte.isDictionary() || (!avea_xobiecte && xobiecte.getKeys().empty())) return rezultat;

    std::vector<Desenata> desenate;
    bool continut_citit = true;
    std::set<QPDFObjGen> forme_vazute;
    // Parsing starts from the identity matrix at depth 0. A parse fault keeps what was recorded
    // but marks the content as unread.
    Continut continut(resurse, Matrice{}, 0, forme_vazute, desenate);
    try {
      pagina.parseContents(&continut);
    } catch (const std::bad_alloc&) {
      throw;
    } catch (const std::exception&) {
      continut_citit = false;
    }
    // Sharpest resolution of each stream drawn.
    std::map<QPDFObjGen, double> rezolutii;
    for (const auto& d : desenate) {
      // When one stream is drawn several times, its highest resolution is kept.
      double& r = rezolutii[d.flux.getObjGen()];
      r = std::max(r, d.rezolutie);
    }

    std::vector<ImaginePagina> imagini;
    std::vector<double> rezolutie_imagine;
    std::set<QPDFObjGen> luate;
    std::map<QPDFObjGen, std::size_t> loc;
    // qpdf keeps dictionary keys sorted: entries come in name order.
    for (auto [cheie, valoare] : xobiecte.ditems()) {
      // A direct or non-stream entry, or one without a subtype, gives up on the whole page and
      // leaves imagini unset.
      if (!valoare.isIndirect() || !valoare.isStream()) return rezultat;
      QPDFObjectHandle subtip = valoare.getDict().getKey("/Subtype");
      if (!subtip.isName()) return rezultat;
      if (subtip.getName() != "/Image") continue;
      const QPDFObjGen fog = valoare.getObjGen();
      const auto desenata = rezolutii.find(fog);
      // Inherited resources may hold the images of every page: only those drawn here count.
      if (continut_citit ? desenata == rezolutii.end() : !p.getKey("/Resources").isDictionary())
        continue;
      // Two names that point to one stream yield one image.
      if (!luate.insert(fog).second) continue;
      auto im = citeste_imaginea(valoare, citite);
      // An unreadable image of the page's dictionary leaves the page with no list.
      if (!im) return rezultat;
      loc[fog] = imagini.size();
      imagini.push_back(std::move(*im));
      // rezolutie_imagine runs parallel to imagini. An image that was not seen drawn, because the
      // content was unread, gets 0.
      rezolutie_imagine.push_back(desenata == rezolutii.end() ? 0 : desenata->second);
    }
    // Images drawn only through forms, in drawing order, come after those of the dictionary.
    for (const auto& d : desenate) {
      if (!luate.insert(d.flux.getObjGen()).second) continue;
      auto im = citeste_imaginea(d.flux, citite);
      if (!im) continue;  // a malformed image inside a form is passed by
      loc[d.flux.getObjGen()] = imagini.size();
      imagini.push_back(std::move(*im));
      rezolutie_imagine.push_back(rezolutii[d.flux.getObjGen()]);
    }

    std::size_t utile = 0;
    for (std::size_t i = 0; i < imagini.size(); ++i) {
      const auto& im = imagini[i];
      // An image below kLaturaMinima on either side is not useful; it sets neither de_randat nor
      // the resolution.
      if (dimensiune(im.latime) < kLaturaMinima || dimensiune(im.inaltime) < kLaturaMinima)
        continue;
      ++utile;
      if (!filtru_decodat(im)) rezultat.de_randat = true;
      rezultat.rezolutie = std::max(rezultat.rezolutie, rezolutie_imagine[i]);
    }
    if (utile > 1) rezultat.de_randat = true;
    // Drawing decodes every image at its full size: a page whose images claim
    // more pixels together than one picture may hold is not drawn.
    std::uint64_t pixeli = 0;
    for (const auto& im : imagini) {
      const std::uint64_t n = std::uint64_t{dimensiune(im.latime)} * dimensiune(im.inaltime);
      // The sum saturates at kPixeliMaxim + 1, so it cannot overflow however many images there are
      // or however large they claim to be. Small images count too.
      pixeli = n > kPixeliMaxim ? kPixeliMaxim + 1 : std::min(pixeli + n, kPixeliMaxim + 1);
      if (pixeli > kPixeliMaxim) break;
    }
    if (pixeli > kPixeliMaxim) rezultat.de_randat = false;
    // Strips are looked for only when the content was read, since their placement comes from it.
    if (rezultat.de_randat && continut_citit)
      rezultat.compunere = asezarile(desenate, loc, imagini, citite);
    rezultat.imagini = std::move(imagini);
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception&) {
    // Any other fault reads as a page with nothing listed, while running out of memory goes to the
    // caller.
    rezultat = {};
  }
  return rezultat;
}

}  // namespace ziri::teanc
