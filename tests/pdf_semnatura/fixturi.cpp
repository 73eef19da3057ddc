/*
 * Builds PDF test inputs in memory with qpdf. fa_pdf assembles a document page by page from a
 * Forma, then optionally adds a link annotation, a form field, a deeper page tree or a loop, and
 * writes it with a fixed ID so the bytes repeat from run to run. fa_pdf_1_0_cu_diez writes a PDF
 * 1.0 file as plain text, recording each object's byte offset for its cross-reference table.
 * cripteaza reloads given bytes and writes them again under one standard-handler revision.
 * cu_criptare_cu_cheie_publica appends an incremental update as text, chaining its trailer to the
 * previous section through /Prev.
 */
#include "fixturi.h"

#include <fmt/format.h>

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

namespace fixturi {

using OH = QPDFObjectHandle;

std::vector<std::uint8_t> fa_pdf(const Forma& forma) {
  QPDF pdf;
  pdf.emptyPDF();
  QPDFPageDocumentHelper pagini(pdf);
  // A single indirect font object that every page's resources point at, so all pages share it.
  OH font =
      pdf.makeIndirectObject(OH::parse("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"));
  std::vector<OH> create;
  // With pagini 0 the loop adds nothing, giving a document with no pages; every later branch that
  // needs a page first checks that `toate` is not empty.
  for (int i = 1; i <= forma.pagini; ++i) {
    OH continut = OH::newStream(&pdf, fmt::format("BT /F1 24 Tf 72 720 Td (Pagina {}) Tj ET", i));
    OH pagina = OH::parse(fmt::format("<< /Type /Page /MediaBox {} >>", forma.cutie_media));
    // Rotate is written only when nonzero, so 0 leaves the key out entirely.
    if (forma.rotire != 0) pagina.replaceKey("/Rotate", OH::newInteger(forma.rotire));
    // The CropBox is parsed from the string as it stands; an empty string means the page has none.
    if (!forma.cutie_decupata.empty())
      pagina.replaceKey("/CropBox", OH::parse(forma.cutie_decupata));
    pagina.replaceKey("/Contents", continut);
    OH resurse = OH::newDictionary();
    OH fonturi = OH::newDictionary();
    fonturi.replaceKey("/F1", font);
    resurse.replaceKey("/Font", fonturi);
    pagina.replaceKey("/Resources", resurse);
    // The page is made indirect before it is added; `false` appends it after the existing pages
    // instead of putting it first.
    pagini.addPage(QPDFPageObjectHelper(pdf.makeIndirectObject(pagina)), false);
  }
  auto toate = pagini.getAllPages();
  // Directe stores the Annots array inside the page dictionary, PrinReferinta stores it as its own
  // object; a signer must extend both shapes.
  if (!toate.empty() && forma.adnotari != Adnotari::Fara) {
    OH ultima = toate.back().getObjectHandle();
    OH legatura = pdf.makeIndirectObject(
        OH::parse("<< /Type /Annot /Subtype /Link /Rect [72 600 200 620] /Border [0 0 0] >>"));
    OH lista = OH::newArray();
    lista.appendItem(legatura);
    ultima.replaceKey("/Annots",
                      forma.adnotari == Adnotari::Directe ? lista : pdf.makeIndirectObject(lista));
  }
  // The field goes on the first page. With a single page and a link annotation, that page already
  // has an Annots array, so the field is appended to it rather than replacing it.
  if (!toate.empty() && forma.formular != Formular::Absent) {
    OH prima = toate.front().getObjectHandle();
    OH camp = pdf.makeIndirectObject(OH::parse(
        "<< /Type /Annot /Subtype /Widget /FT /Tx /T (Nume) /Rect [72 500 300 520] /F 4 >>"));
    // /P links the widget back to its page.
    camp.replaceKey("/P", prima);
    OH adnotari = prima.getKey("/Annots");
    if (!adnotari.isArray()) {
      adnotari = OH::newArray();
      prima.replaceKey("/Annots", adnotari);
    }
    adnotari.appendItem(camp);
    OH campuri = OH::newArray();
    campuri.appendItem(camp);
    // The test checks that this /DA string survives signing unchanged.
    OH acroform = OH::parse("<< /DA (/Helv 0 Tf 0 g) >>");
    // Three shapes: CampuriPrinReferinta makes only the Fields array indirect, PrinReferinta makes
    // the whole AcroForm indirect, and Direct keeps both inline.
    acroform.replaceKey("/Fields", forma.formular == Formular::CampuriPrinReferinta
                                       ? pdf.makeIndirectObject(campuri)
                                       : campuri);
    pdf.getRoot().replaceKey("/AcroForm", forma.formular == Formular::PrinReferinta
                                              ? pdf.makeIndirectObject(acroform)
                                              : acroform);
  }
  OH radacina = pdf.getRoot().getKey("/Pages");
  // For four pages: the first inner node holds pages 0 to 2 with /Count 3, the second holds page 3
  // with /Count 1, and nod(0, 0) is an empty node with /Count 0. The root's own /Count, kept up to
  // date by addPage, stays at 4.
  if (forma.arbore_adanc && toate.size() >= 2) {
    auto nod = [&](std::size_t de_la, std::size_t pana_la) {
      OH n = pdf.makeIndirectObject(OH::parse("<< /Type /Pages >>"));
      OH copii = OH::newArray();
      for (std::size_t i = de_la; i < pana_la; ++i) {
        OH p = toate[i].getObjectHandle();
        // Each moved page gets its /Parent reset to the new inner node, so the parent links match
        // the new Kids.
        p.replaceKey("/Parent", n);
        copii.appendItem(p);
      }
      n.replaceKey("/Kids", copii);
      n.replaceKey("/Count", OH::newInteger(static_cast<long long>(pana_la - de_la)));
      n.replaceKey("/Parent", radacina);
      return n;
    };
    OH copii = OH::newArray();
    copii.appendItem(nod(0, toate.size() - 1));
    copii.appendItem(nod(toate.size() - 1, toate.size()));
    copii.appendItem(nod(0, 0));
    radacina.replaceKey("/Kids", copii);
  }
  // Appends the root to its own Kids, so walking the tree never ends; the tests expect such a file
  // to be refused.
  if (forma.bucla) radacina.getKey("/Kids").appendItem(radacina);
  QPDFWriter scriitor(pdf);
  scriitor.setOutputMemory();
  // A static ID makes the written bytes identical from run to run.
  scriitor.setStaticID(true);
  // Chooses object streams plus an xref stream, or a classic xref table.
  scriitor.setObjectStreamMode(forma.fluxuri_obiecte ? qpdf_o_generate : qpdf_o_disable);
  scriitor.write();
  auto buf = scriitor.getBufferSharedPointer();
  return {buf->getBuffer(), buf->getBuffer() + buf->getSize()};
}

std::vector<std::uint8_t> fa_pdf_1_0_cu_diez() {
  const std::string continut = "BT /F#Regular 24 Tf 72 720 Td (Pagina 1) Tj ET";
  // Objects are numbered by their position plus one (catalog 1, pages 2, page 3, font 4, content
  // 5); the `N 0 R` references inside depend on this order.
  const std::vector<std::string> obiecte = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F#Regular "
      "4 0 R >> >> /Contents 5 0 R >>",
      "<< /Type /Font /Subtype /Type1 /Name /F#Regular /BaseFont /Helvetica >>",
      fmt::format("<< /Length {} >>\nstream\n{}\nendstream", continut.size(), continut),
  };
  std::string text = "%PDF-1.0\n";
  // The subsection starts at object 0 and counts objects plus one (6 here), because entry 0 is the
  // head of the free list. Each entry is 20 bytes, ending in \r\n.
  std::string xref = fmt::format("xref\n0 {}\n0000000000 65535 f\r\n", obiecte.size() + 1);
  for (std::size_t i = 0; i < obiecte.size(); ++i) {
    // The offset is taken before the object is appended, so it points at the object's "N 0 obj"
    // line, written as 10 zero-padded digits.
    xref += fmt::format("{:010} 00000 n\r\n", text.size());
    text += fmt::format("{} 0 obj\n{}\nendobj\n", i + 1, obiecte[i]);
  }
  // startxref must name the byte where "xref" begins, which is the text length before the table is
  // appended.
  std::size_t pozitie = text.size();
  text += xref + fmt::format("trailer\n<< /Size {} /Root 1 0 R >>\nstartxref\n{}\n%%EOF\n",
                             obiecte.size() + 1, pozitie);
  return {text.begin(), text.end()};
}

std::vector<std::uint8_t> cripteaza(const std::vector<std::uint8_t>& pdf, Criptare fel,
                                    const std::string& utilizator) {
  QPDF q;
  q.processMemoryFile("fixtura", reinterpret_cast<const char*>(pdf.data()), pdf.size());
  QPDFWriter scriitor(q);
  scriitor.setOutputMemory();
  scriitor.setStaticID(true);
  // The owner password is fixed; only the user password varies, and an empty one lets the file
  // open without a password.
  const char* u = utilizator.c_str();
  const char* proprietar = "proprietar";
  // Each case selects the handler revision its setter names: 2, 3, 4 or 6.
  switch (fel) {
    case Criptare::Rc4_40:
      scriitor.setR2EncryptionParametersInsecure(u, proprietar, true, false, true, true);
      break;
    case Criptare::Rc4_128:
      scriitor.setR3EncryptionParametersInsecure(u, proprietar, true, true, true, true, true, false,
                                                 qpdf_r3p_full);
      break;
    case Criptare::Aes128:
      scriitor.setR4EncryptionParametersInsecure(u, proprietar, true, true, true, true, true, false,
                                                 qpdf_r3p_full, true, true);
      break;
    case Criptare::Aes256:
      scriitor.setR6EncryptionParameters(u, proprietar, true, true, true, true, true, false,
                                         qpdf_r3p_full, true);
      break;
  }
  scriitor.write();
  auto buf = scriitor.getBufferSharedPointer();
  return {buf->getBuffer(), buf->getBuffer() + buf->getSize()};
}

std::vector<std::uint8_t> cu_criptare_cu_cheie_publica(const std::vector<std::uint8_t>& pdf) {
  QPDF q;
  q.processMemoryFile("fixtura", reinterpret_cast<const char*>(pdf.data()), pdf.size());
  // /Size is the next unused object number, so the new encryption dictionary takes that number and
  // the new trailer's /Size is one more. For example, /Size 6 gives object 6 and /Size 7.
  long long marime = q.getTrailer().getKey("/Size").getIntValue();
  // The catalog reference is copied as text, for example "1 0 R", into the new trailer.
  std::string radacina = q.getTrailer().getKey("/Root").unparse();
  std::string text(pdf.begin(), pdf.end());
  // The 9 characters of "startxref" are skipped; stoul skips the whitespace after them. The number
  // found is the previous section's offset, which becomes /Prev.
  std::size_t anterior = std::stoul(text.substr(text.rfind("startxref") + 9));
  // The new object starts at the current end of the file, which is the offset its xref entry must
  // hold.
  std::size_t obiect = text.size();
  text += fmt::format(
      "{} 0 obj\n<< /Filter /Adobe.PubSec /SubFilter /adbe.pkcs7.s5 /V 4 /Length 128 "
      "/Recipients [<3000>] >>\nendobj\n",
      marime);
  std::size_t pozitie = text.size();
  // A one-entry classic subsection starting at `marime`, followed by a trailer that adds /Encrypt.
  // The update is appended without touching any earlier byte.
  text += fmt::format(
      "xref\n{} 1\n{:010} 00000 n\r\ntrailer\n<< /Size {} /Root {} /Encrypt {} 0 R /Prev {} "
      "/ID [<00112233445566778899aabbccddeeff> <00112233445566778899aabbccddeeff>] >>\n"
      "startxref\n{}\n%%EOF\n",
      marime, obiect, marime + 1, radacina, marime, anterior, pozitie);
  return {text.begin(), text.end()};
}

}  // namespace fixturi
