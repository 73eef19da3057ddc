#include <fmt/format.h>

#include <set>

#include "pdf_semnatura/intern.h"

namespace ziri::pdf_semnatura {

namespace {

constexpr std::string_view kNumeCamp = "SemnaturaZULVO";

std::string cheie(const std::string& nume) { return QPDFObjectHandle::newName(nume).unparse(); }

// The entries of an array, given directly or through a reference; else none.
std::vector<std::string> elemente(QPDFObjectHandle tablou) {
  std::vector<std::string> rezultat;
  if (!tablou.isArray()) return rezultat;
  for (auto& e : tablou.getArrayAsVector()) rezultat.push_back(e.unparse());
  return rezultat;
}

// A dictionary with its entries, the key `inlocuita` taking `valoare` (added
// at the end when absent).
std::string dictionar_schimbat(QPDFObjectHandle dict, const std::string& inlocuita,
                               const std::string& valoare) {
  std::string rezultat = "<<";
  for (auto& [k, v] : dict.getDictAsMap()) {
    if (k == inlocuita) continue;
    rezultat += fmt::format(" {} {}", cheie(k), v.unparse());
  }
  return rezultat + fmt::format(" {} {} >>", cheie(inlocuita), valoare);
}

// The first name, "SemnaturaZULVO" then "SemnaturaZULVO 2" onwards, that no
// top-level field has: two fields of one name would be one field.
std::string nume_camp_liber(QPDFObjectHandle campuri) {
  std::set<std::string> luate;
  if (campuri.isArray())
    for (auto& c : campuri.getArrayAsVector())
      if (c.isDictionary() && c.getKey("/T").isString())
        luate.insert(c.getKey("/T").getUTF8Value());
  std::string nume(kNumeCamp);
  for (int i = 2; luate.contains(nume); ++i) nume = fmt::format("{} {}", kNumeCamp, i);
  return nume;
}

// The page tree's last page, found from the end of the tree: qpdf's
// getAllPages parses every page of the file to hand back one of them.
// A node with Kids is an inner node (as qpdf reads it); a kid that is not a
// dictionary is skipped. None: no page at all.
std::expected<std::optional<QPDFObjectHandle>, EroarePdf> ultima_pagina(
    QPDFObjectHandle nod, std::set<QPDFObjGen>& pe_drum, int adancime) {
  // A loop, or a depth no real tree has, would never end or blow the stack.
  if (adancime > 256 || (nod.isIndirect() && pe_drum.contains(nod.getObjGen())))
    return std::unexpected(invalid());
  QPDFObjectHandle copii = nod.getKey("/Kids");
  if (!copii.isArray()) return std::nullopt;
  if (nod.isIndirect()) pe_drum.insert(nod.getObjGen());
  for (int i = copii.getArrayNItems() - 1; i >= 0; --i) {
    QPDFObjectHandle copil = copii.getArrayItem(i);
    if (!copil.isDictionary()) continue;
    if (!copil.hasKey("/Kids")) {
      if (!copil.isIndirect()) return std::unexpected(invalid());
      return copil;
    }
    auto gasita = ultima_pagina(copil, pe_drum, adancime + 1);
    if (!gasita || *gasita) return gasita;
  }
  if (nod.isIndirect()) pe_drum.erase(nod.getObjGen());
  return std::nullopt;
}

// A certification signature that allows no change at all: `P` 1 in the
// DocMDP transform of the catalog's `Perms`.
bool certificat_nemodificabil(QPDFObjectHandle radacina) {
  // Keys only of dictionaries: qpdf counts a key of anything else as a
  // warning, which would make a sound file look repaired.
  auto cheie_din = [](QPDFObjectHandle d, const char* k) {
    return d.isDictionary() ? d.getKey(k) : QPDFObjectHandle::newNull();
  };
  QPDFObjectHandle referinte =
      cheie_din(cheie_din(cheie_din(radacina, "/Perms"), "/DocMDP"), "/Reference");
  if (!referinte.isArray()) return false;
  for (auto& r : referinte.getArrayAsVector()) {
    if (!cheie_din(r, "/TransformMethod").isNameAndEquals("/DocMDP")) continue;
    QPDFObjectHandle p = cheie_din(cheie_din(r, "/TransformParams"), "/P");
    // P defaults to 2: form filling and signing allowed.
    if (p.isInteger() && p.getIntValue() == 1) return true;
  }
  return false;
}

void adauga_obiect(std::string& text, std::size_t baza, std::vector<Intrare>& obiecte,
                   long long numar, int generatie, std::string_view corp) {
  obiecte.push_back({numar, 1, baza + text.size(), static_cast<std::uint64_t>(generatie)});
  text += fmt::format("{} {} obj\n{}\nendobj\n", numar, generatie, corp);
}

}  // namespace

std::string referinta(QPDFObjGen og) { return fmt::format("{} {} R", og.getObj(), og.getGen()); }
std::string referinta(long long obiect) { return fmt::format("{} 0 R", obiect); }

std::string tablou(const std::vector<std::string>& parti) {
  std::string rezultat = "[";
  for (std::size_t i = 0; i < parti.size(); ++i) {
    if (i > 0) rezultat += ' ';
    rezultat += parti[i];
  }
  return rezultat + "]";
}

std::expected<ObiecteScrise, EroarePdf> scrie_obiectele(QPDF& pdf, std::size_t baza, long long n,
                                                        const InfoSemnatura& info) {
  QPDFObjectHandle trailer = pdf.getTrailer();
  QPDFObjectHandle radacina_ref = trailer.getKey("/Root");
  if (!radacina_ref.isIndirect() || !radacina_ref.isDictionary()) return std::unexpected(invalid());
  // Before anything is written or signed: signing would break the certification.
  if (certificat_nemodificabil(radacina_ref))
    return std::unexpected(EroarePdf{EroarePdf::CertificatNemodificabil{}});

  std::set<QPDFObjGen> pe_drum;
  auto ultima = ultima_pagina(radacina_ref.getKey("/Pages"), pe_drum, 0);
  if (!ultima) return std::unexpected(ultima.error());
  if (!*ultima) return std::unexpected(EroarePdf{EroarePdf::FaraPagini{}});
  QPDFObjectHandle pagina = **ultima;

  QPDFObjectHandle formular = radacina_ref.getKey("/AcroForm");
  if (!formular.isDictionary()) formular = QPDFObjectHandle::newDictionary();
  QPDFObjectHandle campuri = formular.getKey("/Fields");

  ObiecteScrise a;
  a.numere = NumereObiecteNoi::dupa(n);
  const NumereObiecteNoi& numar = a.numere;
  // The input may end without an end of line after %%EOF.
  a.text = "\n";
  auto& obiecte = a.obiecte;
  Asezare loc = asezare(pagina);

  adauga_obiect(
      a.text, baza, obiecte, numar.font, 0,
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
  std::string continut_aspect = text_aspect(info);
  adauga_obiect(a.text, baza, obiecte, numar.aspect, 0,
                fmt::format("<< /Type /XObject /Subtype /Form /BBox {}{} /Resources << "
                            "/Font << /Helv {} >> >> /Length {} >>\nstream\n{}\nendstream",
                            dreptunghi_pdf({0, 0, kLatimeCaseta, kInaltimeCaseta}),
                            loc.matrice.empty() ? "" : " /Matrix " + loc.matrice,
                            referinta(numar.font), continut_aspect.size(), continut_aspect));

  std::string inceput_sig =
      "<< /Type /Sig /Filter /Adobe.PPKLite /SubFilter /adbe.pkcs7.detached /Contents ";
  std::string dupa_continut = " /ByteRange ";
  std::size_t pozitie_sig = a.text.size() + fmt::formatted_size("{} 0 obj\n", numar.semnatura);
  a.continut = pozitie_sig + inceput_sig.size();
  a.interval = a.continut + 2 * kOctetiRezervati + 2 + dupa_continut.size();
  adauga_obiect(
      a.text, baza, obiecte, numar.semnatura, 0,
      fmt::format("{}<{}>{}{} /Name {} /M {} /Reason {} >>", inceput_sig,
                  std::string(2 * kOctetiRezervati, '0'), dupa_continut, kIntervalProvizoriu,
                  sir_text_pdf(fara_diacritice(info.nume)), sir_text_pdf(info.data_pdf),
                  sir_text_pdf("Semnatura electronica a documentului")));

  adauga_obiect(a.text, baza, obiecte, numar.camp, 0,
                fmt::format("<< /Type /Annot /Subtype /Widget /FT /Sig /Rect {} /T {} "
                            "/V {} /F 4 /P {} /AP << /N {} >> >>",
                            dreptunghi_pdf(loc.rect), sir_text_pdf(nume_camp_liber(campuri)),
                            referinta(numar.semnatura), referinta(pagina.getObjGen()),
                            referinta(numar.aspect)));

  std::vector<std::string> lista_campuri = elemente(campuri);
  lista_campuri.push_back(referinta(numar.camp));
  std::string corp_formular = "<<";
  for (auto& [k, v] : formular.getDictAsMap())
    if (k != "/Fields" && k != "/SigFlags")
      corp_formular += fmt::format(" {} {}", cheie(k), v.unparse());
  corp_formular += fmt::format(" /Fields {} /SigFlags 3 >>", tablou(lista_campuri));
  adauga_obiect(a.text, baza, obiecte, numar.formular, 0, corp_formular);

  std::vector<std::string> adnotari = elemente(pagina.getKey("/Annots"));
  adnotari.push_back(referinta(numar.camp));
  a.pagina = pagina.getObjGen();
  a.radacina = radacina_ref.getObjGen();
  adauga_obiect(a.text, baza, obiecte, a.pagina.getObj(), a.pagina.getGen(),
                dictionar_schimbat(pagina, "/Annots", tablou(adnotari)));
  adauga_obiect(a.text, baza, obiecte, a.radacina.getObj(), a.radacina.getGen(),
                dictionar_schimbat(radacina_ref, "/AcroForm", referinta(numar.formular)));
  return a;
}

}  // namespace ziri::pdf_semnatura
