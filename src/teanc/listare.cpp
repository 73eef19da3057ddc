#include "teanc/listare.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <new>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <set>

namespace ziri::teanc {

namespace {

// Forms inside forms deeper than this are not followed.
constexpr int kAdancimeForme = 8;
constexpr std::uint32_t kLaturaUtila = 60;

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
  double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
  // m applied first, then this one (PDF's m × this).
  Matrice dupa(const Matrice& m) const {
    return {m.a * a + m.b * c, m.a * b + m.b * d,     m.c * a + m.d * c,
            m.c * b + m.d * d, m.e * a + m.f * c + e, m.e * b + m.f * d + f};
  }
};

std::optional<Matrice> matrice(std::vector<QPDFObjectHandle>& operanzi, std::size_t de_la) {
  if (operanzi.size() < de_la + 6) return std::nullopt;
  double v[6];
  for (int i = 0; i < 6; ++i)
    if (!operanzi[de_la + i].getValueAsNumber(v[i])) return std::nullopt;
  return Matrice{v[0], v[1], v[2], v[3], v[4], v[5]};
}

// One image drawn, with the sharpest resolution it is drawn at.
struct Desenata {
  QPDFObjectHandle flux;
  double rezolutie = 0;
};

// Follows the content of a page or form: the graphics state's matrix through
// q, Q and cm, and every Do of an image or a form.
class Continut : public QPDFObjectHandle::ParserCallbacks {
 public:
  Continut(QPDFObjectHandle resurse, Matrice m, int adancime, std::set<QPDFObjGen>& forme_vazute,
           std::vector<Desenata>& desenate)
      : resurse_(resurse),
        stiva_{m},
        adancime_(adancime),
        forme_vazute_(forme_vazute),
        desenate_(desenate) {}

  void handleObject(QPDFObjectHandle o) override {
    if (!o.isOperator()) {
      operanzi_.push_back(o);
      return;
    }
    const std::string op = o.getOperatorValue();
    if (op == "q") {
      stiva_.push_back(stiva_.back());
    } else if (op == "Q") {
      if (stiva_.size() > 1) stiva_.pop_back();
    } else if (op == "cm") {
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
      if (w.isInteger() && h.isInteger() && lat_pt > 0 && inalt_pt > 0)
        rezolutie = std::max(static_cast<double>(w.getIntValue()) * 72 / lat_pt,
                             static_cast<double>(h.getIntValue()) * 72 / inalt_pt);
      desenate_.push_back({flux, rezolutie});
      return;
    }
    if (subtip.getName() != "/Form" || adancime_ >= kAdancimeForme) return;
    if (!forme_vazute_.insert(flux.getObjGen()).second) return;
    Matrice interior = m;
    if (auto fm = d.getKey("/Matrix"); fm.isArray()) {
      std::vector<QPDFObjectHandle> v = fm.getArrayAsVector();
      if (auto mf = matrice(v, 0)) interior = m.dupa(*mf);
    }
    Continut forma(d.getKey("/Resources"), interior, adancime_ + 1, forme_vazute_, desenate_);
    try {
      flux.parseAsContents(&forma);
    } catch (const std::bad_alloc&) {
      throw;
    } catch (const std::exception&) {
      // A form whose content cannot be read adds what was read before the fault.
    }
    forme_vazute_.erase(flux.getObjGen());
  }

  QPDFObjectHandle resurse_;
  std::vector<Matrice> stiva_;
  int adancime_;
  std::set<QPDFObjGen>& forme_vazute_;
  std::vector<Desenata>& desenate_;
  std::vector<QPDFObjectHandle> operanzi_;
};

}  // namespace

ListarePagina listeaza_pagina(QPDF& document, QPDFObjGen og, FluxuriCitite& citite) {
  ListarePagina rezultat;
  try {
    QPDFObjectHandle p = document.getObject(og);
    if (!p.isDictionary()) return rezultat;
    QPDFPageObjectHelper pagina(p);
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
      double& r = rezolutii[d.flux.getObjGen()];
      r = std::max(r, d.rezolutie);
    }

    std::vector<ImaginePagina> imagini;
    std::vector<double> rezolutie_imagine;
    std::set<QPDFObjGen> luate;
    // qpdf keeps dictionary keys sorted: entries come in name order.
    for (auto [cheie, valoare] : xobiecte.ditems()) {
      if (!valoare.isIndirect() || !valoare.isStream()) return rezultat;
      QPDFObjectHandle subtip = valoare.getDict().getKey("/Subtype");
      if (!subtip.isName()) return rezultat;
      if (subtip.getName() != "/Image") continue;
      const QPDFObjGen fog = valoare.getObjGen();
      const auto desenata = rezolutii.find(fog);
      // Inherited resources may hold the images of every page: only those drawn here count.
      if (continut_citit ? desenata == rezolutii.end() : !p.getKey("/Resources").isDictionary())
        continue;
      if (!luate.insert(fog).second) continue;
      auto im = citeste_imaginea(valoare, citite);
      if (!im) return rezultat;
      imagini.push_back(std::move(*im));
      rezolutie_imagine.push_back(desenata == rezolutii.end() ? 0 : desenata->second);
    }
    for (const auto& d : desenate) {
      if (!luate.insert(d.flux.getObjGen()).second) continue;
      auto im = citeste_imaginea(d.flux, citite);
      if (!im) continue;  // a malformed image inside a form is passed by
      imagini.push_back(std::move(*im));
      rezolutie_imagine.push_back(rezolutii[d.flux.getObjGen()]);
    }

    std::size_t utile = 0;
    for (std::size_t i = 0; i < imagini.size(); ++i) {
      const auto& im = imagini[i];
      if (dimensiune(im.latime) < kLaturaUtila || dimensiune(im.inaltime) < kLaturaUtila) continue;
      ++utile;
      if (!filtru_decodat(im)) rezultat.de_randat = true;
      rezultat.rezolutie = std::max(rezultat.rezolutie, rezolutie_imagine[i]);
    }
    if (utile > 1) rezultat.de_randat = true;
    rezultat.imagini = std::move(imagini);
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception&) {
    rezultat = {};
  }
  return rezultat;
}

}  // namespace ziri::teanc
