/*
 * Tests for taie_pdf, which cuts a stack PDF down to chosen pages, and for pagini_de_sters and the
 * texts of EroareTeanc. teanc_ostil builds the stack with qpdf: each page has its own image and
 * shares one /Sh image, and an outline, a named destination, a link and a form field all point at
 * the last page. The helpers reopen a result and identify each page by the raw bytes of its /Im0.
 * They check that /Sh is still a single object, and they search the output bytes to prove that
 * dropped pages' data is gone.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <set>

#include "comun.h"
#include "teanc/teanc.h"

namespace ziri::teanc {
namespace {

using test::Octeti;

// The stored (Flate) bytes of page n's own image, unique to that page.
Octeti date_pagina(std::uint32_t n) {
  // For n = 3, s is "PAGINA-3-" (9 chars) and byte i is s[i % 9] + i % 7, so the page number makes
  // each page's 4000 bytes, and their compressed form, distinct.
  std::string s = "PAGINA-" + std::to_string(n) + "-";
  Octeti brut;
  for (int i = 0; i < 4000; ++i) brut.push_back(static_cast<std::uint8_t>(s[i % s.size()] + i % 7));
  return test::zlib(brut);
}

// Appearance bytes unlike any page image, so a search of the output finds them only if the last
// page's widget came along.
Octeti aspect_ultima() {
  std::string s = "ASPECTUL-WIDGETULUI-DE-PE-ULTIMA-PAGINA";
  return test::zlib(Octeti(s.begin(), s.end()));
}

// A stack of `n` pages, each with its own image /Im0 and a shared /Sh image,
// and, pointing at the last page, an outline, a named destination, a link
// annotation on page 1, and a form field whose widgets sit on pages 1 and n.
// Page 2's resources live on the page-tree root (inherited).
Octeti teanc_ostil(std::uint32_t n) {
  QPDF q;
  q.emptyPDF();
  auto comun = QPDFObjectHandle::newStream(&q);
  // Exactly 17 bytes, the size comun_impartit checks for.
  comun.replaceStreamData(std::string("COMUN-COMUN-COMUN"), QPDFObjectHandle::newNull(),
                          QPDFObjectHandle::newNull());
  // The bytes given are already compressed and stored raw under /FlateDecode, so a page's raw
  // stream data equals date_pagina(n), which is what paginile compares.
  auto imagine = [&](const Octeti& d) {
    auto s = QPDFObjectHandle::newStream(&q);
    s.replaceStreamData(std::string(d.begin(), d.end()), QPDFObjectHandle::newName("/FlateDecode"),
                        QPDFObjectHandle::newNull());
    s.getDict().replaceKey("/Subtype", QPDFObjectHandle::newName("/Image"));
    return s;
  };
  QPDFPageDocumentHelper doc(q);
  for (std::uint32_t i = 1; i <= n; ++i) {
    auto x = QPDFObjectHandle::newDictionary();
    x.replaceKey("/Im0", imagine(date_pagina(i)));
    x.replaceKey("/Sh", comun);
    auto r = QPDFObjectHandle::newDictionary();
    r.replaceKey("/XObject", x);
    auto p = QPDFObjectHandle::parse("<< /Type /Page /MediaBox [0 0 595 842] >>");
    p.replaceKey("/Contents", QPDFObjectHandle::newStream(&q, "q /Im0 Do Q"));
    // Page 2 gets no /Resources of its own and inherits them from the page-tree root; every other
    // page overrides them with its own dictionary.
    if (i == 2)
      q.getRoot().getKey("/Pages").replaceKey("/Resources", r);
    else
      p.replaceKey("/Resources", r);
    doc.addPage(QPDFPageObjectHelper(q.makeIndirectObject(p)), false);
  }
  auto pagini = q.getAllPages();
  QPDFObjectHandle prima = pagini.front(), ultima = pagini.back();
  // One [page /Fit] destination to the last page, shared by the outline item, the named
  // destination and the link.
  auto dest = QPDFObjectHandle::newArray();
  dest.appendItem(ultima);
  dest.appendItem(QPDFObjectHandle::newName("/Fit"));

  auto rad = q.getRoot();
  auto element = q.makeIndirectObject(QPDFObjectHandle::parse("<< /Title (ultima) >>"));
  element.replaceKey("/Dest", dest);
  auto schita = q.makeIndirectObject(QPDFObjectHandle::parse("<< /Type /Outlines /Count 1 >>"));
  schita.replaceKey("/First", element);
  schita.replaceKey("/Last", element);
  element.replaceKey("/Parent", schita);
  rad.replaceKey("/Outlines", schita);
  auto nume = QPDFObjectHandle::parse("<< /Dests << /Names [(ultima)] >> >>");
  // The /Names array becomes the pair (ultima) followed by its destination.
  nume.getKey("/Dests").getKey("/Names").appendItem(dest);
  rad.replaceKey("/Names", nume);

  auto link = q.makeIndirectObject(
      QPDFObjectHandle::parse("<< /Type /Annot /Subtype /Link /Rect [0 0 10 10] >>"));
  link.replaceKey("/Dest", dest);
  auto camp = q.makeIndirectObject(QPDFObjectHandle::parse("<< /FT /Tx /T (nume) >>"));
  // Each widget points at the field through /Parent and at its page through /P, and is appended to
  // that page's /Annots, which is created if absent.
  auto widget = [&](QPDFObjectHandle pagina) {
    auto w = q.makeIndirectObject(
        QPDFObjectHandle::parse("<< /Type /Annot /Subtype /Widget /Rect [0 0 10 10] >>"));
    w.replaceKey("/Parent", camp);
    w.replaceKey("/P", pagina);
    auto a = pagina.getKey("/Annots");
    if (!a.isArray()) {
      a = QPDFObjectHandle::newArray();
      pagina.replaceKey("/Annots", a);
    }
    a.appendItem(w);
    return w;
  };
  auto copii = QPDFObjectHandle::newArray();
  copii.appendItem(widget(prima));
  // The last page's widget has an appearance of its own.
  auto w_ultima = widget(ultima);
  auto aspect = QPDFObjectHandle::newDictionary();
  aspect.replaceKey("/N", imagine(aspect_ultima()));
  w_ultima.replaceKey("/AP", aspect);
  copii.appendItem(w_ultima);
  camp.replaceKey("/Kids", copii);
  // The link is appended only after widget(prima) has run, because that call is what ensures the
  // first page has an /Annots array.
  prima.getKey("/Annots").appendItem(link);
  auto formular = QPDFObjectHandle::newDictionary();
  formular.replaceKey("/Fields", QPDFObjectHandle::newArray());
  formular.getKey("/Fields").appendItem(camp);
  rad.replaceKey("/AcroForm", formular);
  return test::scrie(q);
}

// Gives "(reușit)" on success, so comparing a successful result against an error text fails with a
// readable value.
template <class T>
std::string eroarea(const std::expected<T, EroareTeanc>& r) {
  return r ? std::string("(reușit)") : r.error().text();
}

bool contine(const Octeti& tot, const Octeti& bucata) {
  return std::search(tot.begin(), tot.end(), bucata.begin(), bucata.end()) != tot.end();
}

// Which stack page each page of `pdf` is, by its own image's bytes.
std::vector<std::uint32_t> paginile(const Octeti& pdf, std::uint32_t din) {
  // The result is one stack page number per output page, in output order; it is 0 when no
  // date_pagina(n) with n from 1 to din matches.
  QPDF q;
  q.processMemoryFile("bucata", reinterpret_cast<const char*>(pdf.data()), pdf.size());
  std::vector<std::uint32_t> r;
  for (QPDFObjectHandle p : q.getAllPages()) {
    auto im = p.getKey("/Resources").getKey("/XObject").getKey("/Im0");
    auto brut = im.getRawStreamData();
    Octeti d(brut->getBuffer(), brut->getBuffer() + brut->getSize());
    std::uint32_t gasit = 0;
    for (std::uint32_t n = 1; n <= din; ++n)
      if (d == date_pagina(n)) gasit = n;
    r.push_back(gasit);
  }
  return r;
}

// Every page still has the shared image, as one object.
bool comun_impartit(const Octeti& pdf) {
  QPDF q;
  q.processMemoryFile("bucata", reinterpret_cast<const char*>(pdf.data()), pdf.size());
  // Collecting object ids proves that all pages refer to one shared stream rather than to copies;
  // a PDF with no pages yields an empty set and so returns false.
  std::set<QPDFObjGen> obiecte;
  for (QPDFObjectHandle p : q.getAllPages()) {
    auto sh = p.getKey("/Resources").getKey("/XObject").getKey("/Sh");
    if (!sh.isStream() || sh.getStreamData()->getSize() != 17) return false;
    obiecte.insert(sh.getObjGen());
  }
  return obiecte.size() == 1;
}

TEST(TaiePdf, PaginiPastrate) {
  const auto teanc = teanc_ostil(4);
  struct Caz {
    std::vector<std::uint32_t> pastreaza;
    std::vector<std::uint32_t> pagini;  // empty: "Nicio pagină de păstrat."
  };
  // Kept pages come out in stack order whatever the order asked: {3, 1} gives {1, 3}. Duplicates
  // and numbers past the end are dropped, so {2, 2, 99} gives {2}, and {99} or {0} leaves nothing
  // to keep.
  std::vector<Caz> cazuri{
      {{3, 1}, {1, 3}}, {{2, 2, 99}, {2}}, {{99}, {}}, {{0}, {}}, {{4, 3, 2, 1}, {1, 2, 3, 4}},
      {{1}, {1}},
  };
  for (const auto& c : cazuri) {
    auto r = taie_pdf(teanc, c.pastreaza);
    if (c.pagini.empty()) {
      EXPECT_EQ(eroarea(r), "Nicio pagină de păstrat.");
      continue;
    }
    ASSERT_TRUE(r) << r.error().text();
    EXPECT_EQ(paginile(*r, 4), c.pagini);
    // A page's image bytes appear in the output exactly when that page is kept.
    for (std::uint32_t n = 1; n <= 4; ++n)
      EXPECT_EQ(contine(*r, date_pagina(n)),
                std::find(c.pagini.begin(), c.pagini.end(), n) != c.pagini.end())
          << "pagina " << n;
    EXPECT_TRUE(comun_impartit(*r));
  }
}

TEST(TaiePdf, Erori) {
  const Octeti text{'n', 'u', ' ', 'p', 'd', 'f'};
  // With an empty list the result is "nothing to keep" even for input that is not a PDF, while
  // asking for page 1 of the same input reports the read failure.
  EXPECT_EQ(eroarea(taie_pdf(text, {})), "Nicio pagină de păstrat.");
  EXPECT_EQ(eroarea(taie_pdf({}, std::vector<std::uint32_t>{})), "Nicio pagină de păstrat.");
  auto r = taie_pdf(text, std::vector<std::uint32_t>{1});
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().text().starts_with("Nu pot citi PDF-ul: ")) << r.error().text();
  EXPECT_EQ(eroarea(taie_pdf(test::pdf({}), std::vector<std::uint32_t>{1})),
            "Nicio pagină de păstrat.");
}

// Every kind gets its own prefix except Serializare, whose text is its message alone.
TEST(EroareTeanc, TexteleAfisate) {
  struct Caz {
    EroareTeanc e;
    std::string text;
  };
  const Caz cazuri[] = {
      {{EroareTeanc::PdfNecitit{"fișierul nu este un PDF."}},
       "Nu pot citi PDF-ul: fișierul nu este un PDF."},
      {{EroareTeanc::NimicDePastrat{}}, "Nicio pagină de păstrat."},
      {{EroareTeanc::ScriereTaiata{"disc plin"}}, "Nu pot scrie documentul tăiat: disc plin"},
      {{EroareTeanc::Serializare{"invalid UTF-8 byte"}}, "invalid UTF-8 byte"},
  };
  for (const auto& c : cazuri) EXPECT_EQ(c.e.text(), c.text);
}

TEST(TaiePdf, StructurileTeancululuiNuAducAltePagini) {
  // Outline, named destination, link and a form field all lead to page 3;
  // keeping page 1 must not carry page 3's scan along.
  const auto teanc = teanc_ostil(3);
  // Both sets of bytes are first shown to be present in the stack, so their absence after the cut
  // proves they were left out.
  ASSERT_TRUE(contine(teanc, date_pagina(3)));
  ASSERT_TRUE(contine(teanc, aspect_ultima()));
  auto r = taie_pdf(teanc, std::vector<std::uint32_t>{1});
  ASSERT_TRUE(r) << r.error().text();
  EXPECT_EQ(paginile(*r, 3), (std::vector<std::uint32_t>{1}));
  EXPECT_FALSE(contine(*r, date_pagina(3)));
  EXPECT_FALSE(contine(*r, date_pagina(2)));
  EXPECT_FALSE(contine(*r, aspect_ultima()));
  QPDF q;
  q.processMemoryFile("bucata", reinterpret_cast<const char*>(r->data()), r->size());
  // The outline and the form both point at the dropped page, and the cut result has neither
  // dictionary at all.
  EXPECT_FALSE(q.getRoot().hasKey("/Outlines"));
  EXPECT_FALSE(q.getRoot().hasKey("/AcroForm"));
  EXPECT_EQ(q.getAllPages().size(), 1u);
}

TEST(TaiePdf, ResurseMostenite) {
  // Page 2 takes its resources from the page tree; cut alone it keeps them.
  auto r = taie_pdf(teanc_ostil(3), std::vector<std::uint32_t>{2});
  ASSERT_TRUE(r) << r.error().text();
  // The kept page must still reach its /Im0 through /Resources, otherwise paginile could not match
  // page 2.
  EXPECT_EQ(paginile(*r, 3), (std::vector<std::uint32_t>{2}));
}

TEST(PaginiDeSters, PastreazaOrdinea) {
  // It keeps the pages of the first list that are missing from the second, in the first list's
  // order; 2 given twice and 9, which is not a page, change nothing: {1..5} minus {4, 2} gives {1,
  // 3, 5}.
  EXPECT_EQ(pagini_de_sters({1, 2, 3, 4, 5}, std::vector<std::uint32_t>{4, 2, 2, 9}),
            (std::vector<std::uint32_t>{1, 3, 5}));
  EXPECT_EQ(pagini_de_sters({}, std::vector<std::uint32_t>{1}), std::vector<std::uint32_t>{});
}

}  // namespace
}  // namespace ziri::teanc
