#include <algorithm>
#include <qpdf/Pipeline.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>
#include <set>

#include "teanc/pdf_intern.h"
#include "teanc/teanc.h"

namespace ziri::teanc {

namespace {

using Interzise = std::set<QPDFObjGen>;

// The writer's output straight into the piece's buffer: qpdf's memory
// output would hold it once more and hand it back as a copy.
class InOcteti : public Pipeline {
 public:
  explicit InOcteti(Octeti& iesire) : Pipeline("bucata", nullptr), iesire_(iesire) {}
  void write(unsigned char const* date, size_t marime) override {
    iesire_.insert(iesire_.end(), date, date + marime);
  }
  void finish() override {}

 private:
  Octeti& iesire_;
};

// What the new document must not reach through a kept page: the deleted
// pages, their annotations and beads (a form field's /Kids or a thread leads
// there), and the page-tree nodes (their /Kids lead to every page).
Interzise interzise(QPDF& pdf, const std::vector<QPDFObjectHandle>& pagini,
                    const std::vector<std::uint32_t>& sterse) {
  Interzise r;
  for (auto n : sterse) {
    auto p = pagini[n - 1];
    r.insert(p.getObjGen());
    for (const char* cheie : {"/Annots", "/B"}) {
      auto lista = p.getKey(cheie);
      if (!lista.isArray()) continue;
      for (int i = 0; i < lista.getArrayNItems(); ++i) {
        auto e = lista.getArrayItem(i);
        if (e.isIndirect()) r.insert(e.getObjGen());
      }
    }
  }
  std::vector<QPDFObjectHandle> noduri{pdf.getRoot().getKey("/Pages")};
  while (!noduri.empty()) {
    auto nod = noduri.back();
    noduri.pop_back();
    if (!nod.isDictionary() || !nod.isIndirect() || !r.insert(nod.getObjGen()).second) continue;
    auto copii = nod.getKey("/Kids");
    if (!copii.isArray()) continue;
    for (int i = 0; i < copii.getArrayNItems(); ++i) {
      auto c = copii.getArrayItem(i);
      if (c.isDictionary() && c.getKey("/Type").isNameAndEquals("/Pages")) noduri.push_back(c);
    }
  }
  return r;
}

// Cuts every link from `radacina` into `interzise`, replacing it with null.
void taie_legaturile(QPDFObjectHandle radacina, const Interzise& interzise) {
  std::set<QPDFObjGen> vazute{radacina.getObjGen()};
  std::vector<QPDFObjectHandle> de_vizitat{radacina};
  auto opreste = [&](QPDFObjectHandle v) {
    if (!v.isIndirect()) return false;
    if (interzise.count(v.getObjGen())) return true;
    if (vazute.insert(v.getObjGen()).second) de_vizitat.push_back(v);
    return false;
  };
  bool prima = true;
  while (!de_vizitat.empty()) {
    auto o = de_vizitat.back();
    de_vizitat.pop_back();
    std::vector<QPDFObjectHandle> directe{o.isStream() ? o.getDict() : o};
    while (!directe.empty()) {
      auto d = directe.back();
      directe.pop_back();
      if (d.isDictionary()) {
        for (const auto& k : d.getKeys()) {
          // The page's own /Parent is dropped by the copy.
          if (prima && k == "/Parent") continue;
          auto v = d.getKey(k);
          if (opreste(v))
            d.replaceKey(k, QPDFObjectHandle::newNull());
          else if (!v.isIndirect() && (v.isDictionary() || v.isArray()))
            directe.push_back(v);
        }
      } else if (d.isArray()) {
        for (int i = 0; i < d.getArrayNItems(); ++i) {
          auto v = d.getArrayItem(i);
          if (opreste(v))
            d.setArrayItem(i, QPDFObjectHandle::newNull());
          else if (!v.isIndirect() && (v.isDictionary() || v.isArray()))
            directe.push_back(v);
        }
      }
      prima = false;
    }
  }
}

}  // namespace

std::vector<std::uint32_t> pagini_de_sters(std::vector<std::uint32_t> pagini_document,
                                           std::span<const std::uint32_t> de_pastrat) {
  std::vector<std::uint32_t> pastrate(de_pastrat.begin(), de_pastrat.end());
  std::sort(pastrate.begin(), pastrate.end());
  std::erase_if(pagini_document, [&](std::uint32_t n) {
    return std::binary_search(pastrate.begin(), pastrate.end(), n);
  });
  return pagini_document;
}

std::expected<Octeti, EroareTeanc> taie_pdf(std::span<const std::uint8_t> octeti,
                                            std::span<const std::uint32_t> de_pastrat) {
  if (de_pastrat.empty()) return std::unexpected(EroareTeanc{EroareTeanc::NimicDePastrat{}});
  QPDF teanc;
  auto harta = incarca_teancul(teanc, octeti);
  if (!harta) return std::unexpected(harta.error());
  const auto& pagini = *harta;
  std::vector<std::uint32_t> numere(pagini.size());
  for (std::size_t i = 0; i < numere.size(); ++i) numere[i] = static_cast<std::uint32_t>(i + 1);
  auto sterse = pagini_de_sters(numere, de_pastrat);
  if (sterse.size() == pagini.size())
    return std::unexpected(EroareTeanc{EroareTeanc::NimicDePastrat{}});

  // The kept pages are copied into a new document rather than the others
  // deleted, so outlines, named destinations, forms and structure trees of
  // the stack never reach the piece (they could lead to other pieces' scans).
  try {
    teanc.pushInheritedAttributesToPage();
    auto interzis = interzise(teanc, pagini, sterse);
    QPDF bucata;
    bucata.emptyPDF();
    QPDFPageDocumentHelper doc(bucata);
    std::size_t s = 0;
    for (std::uint32_t n = 1; n <= pagini.size(); ++n) {
      if (s < sterse.size() && sterse[s] == n) {
        ++s;
        continue;
      }
      taie_legaturile(pagini[n - 1], interzis);
      doc.addPage(QPDFPageObjectHelper(pagini[n - 1]), false);
    }
    Octeti iesire;
    InOcteti pipeline(iesire);
    QPDFWriter w(bucata);
    w.setOutputPipeline(&pipeline);
    // Streams are copied as stored: decoding them here would inflate
    // whatever a hostile stream claims.
    w.setDecodeLevel(qpdf_dl_none);
    w.setMinimumPDFVersion(teanc.getPDFVersion(), teanc.getExtensionLevel());
    w.write();
    return iesire;
  } catch (const std::exception& e) {
    return std::unexpected(EroareTeanc{EroareTeanc::ScriereTaiata{e.what()}});
  }
}

}  // namespace ziri::teanc
