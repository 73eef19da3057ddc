#include "pdf_semnatura/pdf_semnatura.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <map>
#include <optional>
#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>
#include <random>
#include <set>

#include "pdf_semnatura/aspect.h"

namespace ziri::pdf_semnatura {

namespace {

constexpr std::size_t kOctetiRezervati = 16384;
constexpr std::string_view kIntervalProvizoriu = "[0 1000000000 1000000000 1000000000]";
constexpr std::string_view kNumeCamp = "SemnaturaZULVO";

EroarePdf invalid() { return EroarePdf{EroarePdf::PdfInvalid{}}; }
EroarePdf criptat() { return EroarePdf{EroarePdf::Criptat{}}; }

enum class FormaXref { Tabel, Flux };

// The input's last cross-reference section, as its final startxref names it.
struct SectiuneXref {
  std::size_t pozitie = 0;
  FormaXref forma = FormaXref::Tabel;
};

// The numbers of the objects the update adds, in the order it writes them,
// all of generation 0 and after the input's highest number in use. The
// objects, the trailer's /Size and the read-back all take them from here.
struct NumereObiecteNoi {
  long long font = 0, aspect = 0, semnatura = 0, camp = 0, formular = 0;
  long long flux_xref = 0;  // the section itself, when it is a stream

  static constexpr NumereObiecteNoi dupa(long long cel_mai_mare) {
    return {cel_mai_mare + 1, cel_mai_mare + 2, cel_mai_mare + 3,
            cel_mai_mare + 4, cel_mai_mare + 5, cel_mai_mare + 6};
  }
  // /Size: one past the highest number the update's section lists.
  constexpr long long marime(FormaXref forma) const {
    return (forma == FormaXref::Flux ? flux_xref : formular) + 1;
  }
};

bool spatiu_pdf(std::uint8_t c) {
  return c == 0 || c == 9 || c == 10 || c == 12 || c == 13 || c == 32;
}

std::optional<std::size_t> citeste_numar(std::span<const std::uint8_t> pdf, std::size_t& i) {
  while (i < pdf.size() && spatiu_pdf(pdf[i])) ++i;
  std::size_t n = 0;
  auto inceput = reinterpret_cast<const char*>(pdf.data()) + i;
  auto [p, ec] =
      std::from_chars(inceput, reinterpret_cast<const char*>(pdf.data()) + pdf.size(), n);
  if (ec != std::errc{} || p == inceput) return std::nullopt;
  i += static_cast<std::size_t>(p - inceput);
  return n;
}

bool urmeaza(std::span<const std::uint8_t> pdf, std::size_t i, std::string_view cuvant) {
  return i + cuvant.size() <= pdf.size() &&
         std::memcmp(pdf.data() + i, cuvant.data(), cuvant.size()) == 0;
}

// None when the tail does not point at a table or an object: then the file
// is damaged and an update appended to it would not read back.
std::optional<SectiuneXref> ultima_sectiune(std::span<const std::uint8_t> pdf) {
  constexpr std::string_view kCheie = "startxref";
  // Searched backwards: it stands near the end, and the last one counts.
  auto gasit = std::search(pdf.rbegin(), pdf.rend(), kCheie.rbegin(), kCheie.rend());
  if (gasit == pdf.rend()) return std::nullopt;
  std::size_t i = static_cast<std::size_t>(pdf.rend() - gasit);
  auto pozitie = citeste_numar(pdf, i);
  if (!pozitie || *pozitie >= pdf.size()) return std::nullopt;
  std::size_t j = *pozitie;
  while (j < pdf.size() && spatiu_pdf(pdf[j])) ++j;
  if (urmeaza(pdf, j, "xref")) return SectiuneXref{*pozitie, FormaXref::Tabel};
  if (!citeste_numar(pdf, j) || !citeste_numar(pdf, j)) return std::nullopt;
  while (j < pdf.size() && spatiu_pdf(pdf[j])) ++j;
  if (!urmeaza(pdf, j, "obj")) return std::nullopt;
  return SectiuneXref{*pozitie, FormaXref::Flux};
}

std::string referinta(QPDFObjGen og) { return fmt::format("{} {} R", og.getObj(), og.getGen()); }
std::string referinta(long long obiect) { return fmt::format("{} 0 R", obiect); }

std::string cheie(const std::string& nume) { return QPDFObjectHandle::newName(nume).unparse(); }

// The entries of an array, given directly or through a reference; else none.
std::vector<std::string> elemente(QPDFObjectHandle tablou) {
  std::vector<std::string> rezultat;
  if (!tablou.isArray()) return rezultat;
  for (auto& e : tablou.getArrayAsVector()) rezultat.push_back(e.unparse());
  return rezultat;
}

std::string tablou(const std::vector<std::string>& parti) {
  std::string rezultat = "[";
  for (std::size_t i = 0; i < parti.size(); ++i) {
    if (i > 0) rezultat += ' ';
    rezultat += parti[i];
  }
  return rezultat + "]";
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

// One entry of a cross-reference section: type 1 an offset (c2) and a
// generation (c3), type 2 an object stream (c2) and an index in it (c3),
// type 0 a free entry.
struct Intrare {
  long long numar;
  int tip;
  std::uint64_t c2;
  std::uint64_t c3;
};

void adauga_obiect(std::string& text, std::size_t baza, std::vector<Intrare>& obiecte,
                   long long numar, int generatie, std::string_view corp) {
  obiecte.push_back({numar, 1, baza + text.size(), static_cast<std::uint64_t>(generatie)});
  text += fmt::format("{} {} obj\n{}\nendobj\n", numar, generatie, corp);
}

// Runs of consecutive object numbers, as both section forms list them.
std::vector<std::pair<long long, int>> subsectiuni(const std::vector<Intrare>& intrari) {
  std::vector<std::pair<long long, int>> rezultat;
  for (auto& o : intrari) {
    if (!rezultat.empty() && rezultat.back().first + rezultat.back().second == o.numar)
      ++rezultat.back().second;
    else
      rezultat.push_back({o.numar, 1});
  }
  return rezultat;
}

int octeti_necesari(std::uint64_t v) {
  int n = 1;
  while (n < 8 && (v >> (8 * n)) != 0) ++n;
  return n;
}

// What the update's section says besides its entries.
struct Trailer {
  NumereObiecteNoi numere;
  QPDFObjGen radacina;
  std::string info_id;                  // " /Info ... /ID [...]", each only when there is one
  std::optional<std::size_t> anterior;  // /Prev: only where the old chain is sound
};

std::string trailer_comun(const Trailer& t, long long marime) {
  std::string rezultat =
      fmt::format("/Size {} /Root {}{}", marime, referinta(t.radacina), t.info_id);
  if (t.anterior) rezultat += fmt::format(" /Prev {}", *t.anterior);
  return rezultat;
}

void scrie_xref(std::string& text, std::size_t baza, std::vector<Intrare> intrari, FormaXref forma,
                const Trailer& trailer) {
  auto dupa_numar = [](auto& a, auto& b) { return a.numar < b.numar; };
  if (forma == FormaXref::Tabel) {
    std::sort(intrari.begin(), intrari.end(), dupa_numar);
    std::size_t pozitie = baza + text.size();
    text += "xref\n";
    std::size_t i = 0;
    for (auto [prim, cate] : subsectiuni(intrari)) {
      text += fmt::format("{} {}\n", prim, cate);
      for (int k = 0; k < cate; ++k, ++i)
        text += fmt::format("{:010} {:05} {}\r\n", intrari[i].c2, intrari[i].c3,
                            intrari[i].tip == 0 ? 'f' : 'n');
    }
    text += fmt::format("trailer\n<< {} >>\nstartxref\n{}\n%%EOF\n",
                        trailer_comun(trailer, trailer.numere.marime(forma)), pozitie);
    return;
  }
  // A cross-reference stream lists itself too.
  long long numar_flux = trailer.numere.flux_xref;
  std::size_t pozitie = baza + text.size();
  intrari.push_back({numar_flux, 1, pozitie, 0});
  std::sort(intrari.begin(), intrari.end(), dupa_numar);
  std::uint64_t max2 = 0, max3 = 0;
  for (auto& o : intrari) max2 = std::max(max2, o.c2), max3 = std::max(max3, o.c3);
  int latime2 = octeti_necesari(max2), latime3 = std::max(2, octeti_necesari(max3));
  std::string date;
  for (auto& o : intrari) {
    date += static_cast<char>(o.tip);
    for (int b = latime2 - 1; b >= 0; --b) date += static_cast<char>((o.c2 >> (8 * b)) & 0xff);
    for (int b = latime3 - 1; b >= 0; --b) date += static_cast<char>((o.c3 >> (8 * b)) & 0xff);
  }
  std::vector<std::string> index;
  for (auto [prim, cate] : subsectiuni(intrari)) index.push_back(fmt::format("{} {}", prim, cate));
  text += fmt::format(
      "{} 0 obj\n<< /Type /XRef {} /Index {} /W [1 {} {}] /Length {} >>\nstream\n{}\nendstream\n"
      "endobj\nstartxref\n{}\n%%EOF\n",
      numar_flux, trailer_comun(trailer, trailer.numere.marime(forma)), tablou(index), latime2,
      latime3, date.size(), date, pozitie);
}

// The trailer's /ID with its first half kept and a new second half, so a
// reader can tell this version of the file from the one it updates.
std::string id_nou(QPDFObjectHandle id) {
  if (!id.isArray() || id.getArrayNItems() < 1 || !id.getArrayItem(0).isString()) return "";
  std::random_device aleator;
  std::vector<std::uint8_t> nou(16);
  for (auto& o : nou) o = static_cast<std::uint8_t>(aleator());
  std::string prim = id.getArrayItem(0).getStringValue();
  return fmt::format(" /ID [<{}> <{}>]",
                     in_hex({reinterpret_cast<const std::uint8_t*>(prim.data()), prim.size()}),
                     in_hex(nou));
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

struct Dreptunghi {
  double x0, y0, x1, y1;
};

// The box, and its appearance, is 200 by 60 units; on an upright page that
// holds it, it stands at this place.
constexpr double kLatimeCaseta = 200, kInaltimeCaseta = 60;
constexpr Dreptunghi kLocFix{340, 40, 340 + kLatimeCaseta, 40 + kInaltimeCaseta};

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

std::string numar_pdf(double v) {
  std::string t = fmt::format("{:.2f}", v);
  while (t.back() == '0') t.pop_back();
  if (t.back() == '.') t.pop_back();
  return t == "-0" ? "0" : t;
}

std::string dreptunghi_pdf(const Dreptunghi& d) {
  return fmt::format("[{} {} {} {}]", numar_pdf(d.x0), numar_pdf(d.y0), numar_pdf(d.x1),
                     numar_pdf(d.y1));
}

// Where the widget stands, and the matrix that turns its appearance upright.
struct Asezare {
  Dreptunghi rect = kLocFix;
  std::string matrice;  // empty: none
};

// The box as the page is shown, whatever its rotation: its gaps to the shown
// bottom-right corner are those of the fixed place to the crop box's
// bottom-right corner, where that place lies inside the crop box and the
// shown page still holds the box at those gaps; else it stands in that
// corner itself, scaled down only where the page is smaller. An upright page
// keeps the fixed place itself. A rotated page turns the appearance back, so
// its text reads upright.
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
    if (c.x0 >= c.x1 || c.y0 >= c.y1) c = *media;
  }
  if (c.x1 - c.x0 <= 0 || c.y1 - c.y0 <= 0) return {};
  QPDFObjectHandle r = ajutor.getAttribute("/Rotate", false);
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
  if (fix_inauntru) dreapta = c.x1 - kLocFix.x1, jos = kLocFix.y0 - c.y0;
  if (!fix_inauntru || dreapta + w > latime || jos + h > inaltime) {
    double scara = std::min({1.0, latime / w, inaltime / h});
    w *= scara, h *= scara, dreapta = 0, jos = 0;
  }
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

// The update, but for its cross-reference section: written once the reading
// is done, since a repair qpdf makes while reading changes what it lists.
struct ObiecteScrise {
  NumereObiecteNoi numere;
  std::string text;
  std::size_t continut = 0;
  std::size_t interval = 0;
  std::vector<Intrare> obiecte;
  QPDFObjGen radacina, pagina;
};

long long cel_mai_mare_numar(QPDF& pdf) {
  long long n = 0;
  for (auto& [og, _] : pdf.getXRefTable()) n = std::max<long long>(n, og.getObj());
  if (auto marime = pdf.getTrailer().getKey("/Size");
      marime.isInteger() && marime.getIntValue() < (1LL << 40))
    n = std::max(n, marime.getIntValue() - 1);
  return n;
}

// Reads what the update needs and writes its objects, numbered after `n`.
// `baza`: where the update starts, in the offsets of the file's sections.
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

// Every object where the reading found it, with the update's own in place
// of those it changes: a section a reader can use without the old ones.
std::vector<Intrare> toate_intrarile(QPDF& pdf, const std::vector<Intrare>& noi) {
  std::map<long long, Intrare> dupa_numar;
  dupa_numar[0] = {0, 0, 0, 65535};
  for (auto& [og, e] : pdf.getXRefTable()) {
    if (og.getObj() <= 0) continue;
    if (e.getType() == 1)
      dupa_numar[og.getObj()] = {og.getObj(), 1, static_cast<std::uint64_t>(e.getOffset()),
                                 static_cast<std::uint64_t>(og.getGen())};
    else if (e.getType() == 2)
      dupa_numar[og.getObj()] = {og.getObj(), 2, static_cast<std::uint64_t>(e.getObjStreamNumber()),
                                 static_cast<std::uint64_t>(e.getObjStreamIndex())};
  }
  for (auto& o : noi) dupa_numar[o.numar] = o;
  std::vector<Intrare> rezultat;
  for (auto& [_, o] : dupa_numar) rezultat.push_back(o);
  return rezultat;
}

// `repara`: false where a file must read through its own cross-reference
// data; qpdf then throws where it would rebuild them.
std::unique_ptr<QPDF> incarca(std::span<const std::uint8_t> octeti, bool repara = true) {
  auto pdf = std::make_unique<QPDF>();
  pdf->setSuppressWarnings(true);
  pdf->setAttemptRecovery(repara);
  pdf->processMemoryFile("document", reinterpret_cast<const char*>(octeti.data()), octeti.size());
  return pdf;
}

// Where %PDF- starts: readers take the sections' offsets from there, as
// they look for it in the first 1024 bytes.
std::size_t inceput_antet(std::span<const std::uint8_t> pdf) {
  constexpr std::string_view kAntet = "%PDF-";
  auto sfarsit =
      pdf.begin() + static_cast<long>(std::min<std::size_t>(pdf.size(), 1024 + kAntet.size()));
  auto gasit = std::search(pdf.begin(), sfarsit, kAntet.begin(), kAntet.end());
  return gasit == sfarsit ? 0 : static_cast<std::size_t>(gasit - pdf.begin());
}

// What is appended to the input, and where the signature's places are in it.
struct Actualizare {
  std::string text;
  std::size_t interval = 0;  // offset of the ByteRange array's [ in the update
  std::size_t continut = 0;  // offset of the Contents string's < in the update
  // Set when the update lists every object: the file needed a repair, and
  // the output is read back before anything is signed.
  bool de_verificat = false;
  NumereObiecteNoi numere;
  QPDFObjGen pagina;
};

// Every cross-reference section as the bytes show it, in file order: each
// `xref` keyword that starts a line, and each object whose dictionary says
// /Type /XRef.
std::vector<std::size_t> sectiuni_cautate(std::span<const std::uint8_t> pdf) {
  std::vector<std::size_t> gasite;
  std::string_view text(reinterpret_cast<const char*>(pdf.data()), pdf.size());
  for (std::size_t p = text.find("xref"); p != std::string_view::npos; p = text.find("xref", p + 1))
    if (p > 0 && (text[p - 1] == '\n' || text[p - 1] == '\r') && p + 4 < text.size() &&
        spatiu_pdf(pdf[p + 4]))
      gasite.push_back(p);
  for (std::size_t p = text.find("/XRef"); p != std::string_view::npos;
       p = text.find("/XRef", p + 1)) {
    std::size_t obj = text.rfind(" obj", p);
    if (obj == std::string_view::npos || p - obj > 512) continue;
    // Back over "N G" to the object's start, then read it forwards.
    std::size_t i = obj;
    for (int numere = 0; numere < 2; ++numere) {
      while (i > 0 && spatiu_pdf(pdf[i - 1])) --i;
      while (i > 0 && pdf[i - 1] >= '0' && pdf[i - 1] <= '9') --i;
    }
    std::size_t j = i;
    if (citeste_numar(pdf, j) && citeste_numar(pdf, j) && urmeaza(pdf, j + 1, "obj"))
      gasite.push_back(i);
  }
  std::sort(gasite.begin(), gasite.end());
  gasite.erase(std::unique(gasite.begin(), gasite.end()), gasite.end());
  return gasite;
}

bool caracter_obisnuit(std::uint8_t c) {
  return !spatiu_pdf(c) &&
         std::string_view("()<>[]{}/%").find(static_cast<char>(c)) == std::string_view::npos;
}

// Whether a file qpdf could not load is encrypted: it lacks the user
// password, or the security handler is one qpdf does not know, whose
// trailer (or cross-reference stream) still names /Encrypt in the bytes.
bool criptat_nedeschis(const std::exception& e, std::span<const std::uint8_t> pdf) {
  if (auto* q = dynamic_cast<const QPDFExc*>(&e); q && q->getErrorCode() == qpdf_e_password)
    return true;
  constexpr std::string_view kCheie = "/Encrypt";
  std::string_view text(reinterpret_cast<const char*>(pdf.data()), pdf.size());
  for (std::size_t s : sectiuni_cautate(pdf)) {
    std::size_t sfarsit = std::min(text.find("startxref", s), text.find("stream", s));
    for (std::size_t p = text.find(kCheie, s); p < sfarsit; p = text.find(kCheie, p + 1))
      if (p + kCheie.size() < pdf.size() && !caracter_obisnuit(pdf[p + kCheie.size()])) return true;
  }
  return false;
}

// Where the number of a section's /Prev (or other `cheie`) stands, and its value.
struct Legatura {
  std::size_t pozitie, lungime, valoare;
};

std::optional<Legatura> legatura(std::span<const std::uint8_t> pdf, std::size_t sectiune,
                                 std::string_view cheie = "/Prev") {
  std::string_view text(reinterpret_cast<const char*>(pdf.data()), pdf.size());
  // A table's trailer, or the stream's dictionary, ends before these.
  std::size_t sfarsit = std::min(text.find("startxref", sectiune), text.find("stream", sectiune));
  std::size_t p = text.find(cheie, sectiune);
  if (p == std::string_view::npos || p > sfarsit) return std::nullopt;
  std::size_t i = p + cheie.size();
  while (i < pdf.size() && spatiu_pdf(pdf[i])) ++i;
  std::size_t inceput = i;
  auto valoare = citeste_numar(pdf, i);
  if (!valoare) return std::nullopt;
  return Legatura{inceput, i - inceput, *valoare};
}

// The entries a cross-reference stream's data holds, when it has no /Index
// (its /Size then says how many there are).
std::optional<std::size_t> intrari_in_flux(QPDF& pdf, std::span<const std::uint8_t> octeti,
                                           std::size_t s) {
  std::size_t j = s;
  auto numar = citeste_numar(octeti, j);
  auto generatie = citeste_numar(octeti, j);
  if (!numar || !generatie || *numar > (1u << 30) || *generatie > 65535) return std::nullopt;
  QPDFObjectHandle flux = pdf.getObjectByID(static_cast<int>(*numar), static_cast<int>(*generatie));
  if (!flux.isStream()) return std::nullopt;
  QPDFObjectHandle dict = flux.getDict();
  QPDFObjectHandle w = dict.getKey("/W");
  if (dict.hasKey("/Index") || !w.isArray()) return std::nullopt;
  std::size_t latime = 0;
  for (auto& x : w.getArrayAsVector()) {
    if (!x.isInteger() || x.getIntValue() < 0 || x.getIntValue() > 8) return std::nullopt;
    latime += static_cast<std::size_t>(x.getIntValue());
  }
  if (latime == 0) return std::nullopt;
  return flux.getStreamData(qpdf_dl_generalized)->getSize() / latime;
}

// Writes `valoare` over a number of the copy, in the same width (leading
// zeros) so no offset moves; false when it does not fit.
bool scrie_peste(std::vector<std::uint8_t>& octeti, const Legatura& l, std::size_t valoare) {
  std::string nou = fmt::format("{:0{}}", valoare, l.lungime);
  if (nou.size() != l.lungime) return false;
  std::copy(nou.begin(), nou.end(), octeti.begin() + static_cast<long>(l.pozitie));
  return true;
}

// A copy of the file for reading only, its offsets unchanged: a tail naming
// the last section when startxref misses it, each /Prev that misses a
// section by a few bytes set to the nearest one, and the /Size of a
// cross-reference stream set to the entries its data holds.
struct Vedere {
  std::vector<std::uint8_t> octeti;
  SectiuneXref ultima;
  bool lant_intreg;  // nothing in the sections needed mending: the update may link to `ultima`
};

std::optional<Vedere> vedere_reparata(std::span<const std::uint8_t> intrare,
                                      const std::optional<SectiuneXref>& anterioara) {
  constexpr std::size_t kAbatere = 64;
  auto sectiuni = sectiuni_cautate(intrare);
  if (sectiuni.empty()) return std::nullopt;
  std::unique_ptr<QPDF> citit;
  try {
    citit = incarca(intrare);
  } catch (const std::exception&) {
  }
  auto sectiune = [&](std::size_t p) {
    return std::binary_search(sectiuni.begin(), sectiuni.end(), p);
  };
  auto forma = [&](std::size_t p) {
    return urmeaza(intrare, p, "xref") ? FormaXref::Tabel : FormaXref::Flux;
  };
  auto distanta = [](std::size_t a, std::size_t b) { return a > b ? a - b : b - a; };
  Vedere v{std::vector<std::uint8_t>(intrare.begin(), intrare.end()), {}, true};
  std::size_t ultima =
      anterioara && sectiune(anterioara->pozitie) ? anterioara->pozitie : sectiuni.back();
  bool tail_nou = !anterioara || ultima != anterioara->pozitie;
  bool schimbat = tail_nou;
  v.ultima = {ultima, forma(ultima)};
  std::set<std::size_t> vazute;
  for (std::size_t s = ultima; vazute.insert(s).second;) {
    if (forma(s) == FormaXref::Flux && citit) {
      std::optional<std::size_t> intrari;
      try {
        intrari = intrari_in_flux(*citit, intrare, s);
      } catch (const std::exception&) {
      }
      auto marime = legatura(intrare, s, "/Size");
      if (intrari && marime && *intrari != marime->valoare) {
        if (!scrie_peste(v.octeti, *marime, *intrari)) return std::nullopt;
        v.lant_intreg = false;
        schimbat = true;
      }
    }
    auto l = legatura(intrare, s);
    if (!l) break;
    if (sectiune(l->valoare)) {
      s = l->valoare;
      continue;
    }
    std::size_t tinta = sectiuni.front();
    for (auto p : sectiuni)
      if (distanta(p, l->valoare) < distanta(tinta, l->valoare)) tinta = p;
    if (distanta(tinta, l->valoare) > kAbatere || !scrie_peste(v.octeti, *l, tinta))
      return std::nullopt;
    v.lant_intreg = false;
    schimbat = true;
    s = tinta;
  }
  if (!schimbat) return std::nullopt;
  if (tail_nou) {
    std::string coada = fmt::format("\nstartxref\n{}\n%%EOF\n", ultima);
    v.octeti.insert(v.octeti.end(), coada.begin(), coada.end());
  }
  return v;
}

// One reading and the update written from it. `definitiv`: the reading
// needed no repair, or its answer holds whatever a better reading would
// find (an encrypted file).
struct Incercare {
  std::expected<Actualizare, EroarePdf> rezultat;
  bool definitiv;
};

// Reads `de_citit` (the input, or a mended copy of it) and writes the
// update to the input's `lungime` bytes: linked by /Prev to `anterioara`
// when the reading was sound and `legat`, else listing every object.
Incercare scrie_din_citire(std::span<const std::uint8_t> de_citit, std::size_t lungime,
                           const std::optional<SectiuneXref>& anterioara, bool legat,
                           const InfoSemnatura& info) {
  std::unique_ptr<QPDF> pdf;
  try {
    pdf = incarca(de_citit);
  } catch (const std::exception& e) {
    if (criptat_nedeschis(e, de_citit)) return {std::unexpected(criptat()), true};
    return {std::unexpected(invalid()), false};
  }
  // Signing an encrypted file would need its objects encrypted too.
  if (pdf->isEncrypted()) return {std::unexpected(criptat()), true};
  try {
    long long n = cel_mai_mare_numar(*pdf);
    auto scrise = scrie_obiectele(*pdf, lungime, n, info);
    // A repair while reading may find objects numbered past `n`: once more
    // with what the repaired reading lists.
    if (long long dupa = cel_mai_mare_numar(*pdf); dupa > n)
      scrise = scrie_obiectele(*pdf, lungime, dupa, info);
    bool sanatos = !pdf->anyWarnings();
    if (!scrise) return {std::unexpected(scrise.error()), sanatos};
    QPDFObjectHandle trailer = pdf->getTrailer();
    Trailer t;
    t.radacina = scrise->radacina;
    t.numere = scrise->numere;
    if (trailer.hasKey("/Info")) t.info_id += " /Info " + trailer.getKey("/Info").unparse();
    t.info_id += id_nou(trailer.getKey("/ID"));
    Actualizare a;
    a.text = std::move(scrise->text);
    a.continut = scrise->continut;
    a.interval = scrise->interval;
    a.numere = scrise->numere;
    a.pagina = scrise->pagina;
    if (sanatos && legat && anterioara) {
      t.anterior = anterioara->pozitie;
      scrie_xref(a.text, lungime, std::move(scrise->obiecte), anterioara->forma, t);
      return {std::move(a), true};
    }
    auto intrari = toate_intrarile(*pdf, scrise->obiecte);
    bool comprimate =
        std::any_of(intrari.begin(), intrari.end(), [](auto& e) { return e.tip == 2; });
    FormaXref forma = comprimate || (anterioara && anterioara->forma == FormaXref::Flux)
                          ? FormaXref::Flux
                          : FormaXref::Tabel;
    scrie_xref(a.text, lungime, std::move(intrari), forma, t);
    a.de_verificat = true;
    return {std::move(a), sanatos};
  } catch (const std::exception&) {
    return {std::unexpected(invalid()), false};
  }
}

// Writes the update without touching the input's bytes, or earlier
// signatures would no longer cover theirs.
std::expected<Actualizare, EroarePdf> scrie_actualizarea(std::span<const std::uint8_t> fisier,
                                                         const InfoSemnatura& info) {
  std::span<const std::uint8_t> intrare = fisier.subspan(inceput_antet(fisier));
  auto anterioara = ultima_sectiune(intrare);
  Incercare prima = scrie_din_citire(intrare, intrare.size(), anterioara, true, info);
  if (prima.definitiv) return std::move(prima.rezultat);
  // Sections a startxref or a /Prev misses by a few bytes: read through a
  // mended copy. qpdf's own repair cannot find objects in object streams.
  if (auto vedere = vedere_reparata(intrare, anterioara)) {
    Incercare a_doua =
        scrie_din_citire(vedere->octeti, intrare.size(), vedere->ultima, vedere->lant_intreg, info);
    if (a_doua.definitiv && a_doua.rezultat) a_doua.rezultat->de_verificat = true;
    if (a_doua.definitiv || !prima.rezultat) return std::move(a_doua.rezultat);
  }
  // Else every object where qpdf's repaired reading found it.
  return std::move(prima.rezultat);
}

// The output of a repaired file, read back on its own last section: it
// must load without a repair and lead from the catalog to the new field.
// Warnings do not count: the input's objects give theirs again (a name
// with a stray # in a PDF 1.0 file), and they gave them before signing.
bool se_citeste_inapoi(std::span<const std::uint8_t> iesire, const Actualizare& a) {
  try {
    auto pdf = incarca(iesire, false);
    QPDFObjectHandle formular = pdf->getRoot().getKey("/AcroForm");
    if (!formular.isIndirect() || formular.getObjectID() != a.numere.formular) return false;
    QPDFObjectHandle camp = pdf->getObjectByID(static_cast<int>(a.numere.camp), 0);
    QPDFObjectHandle pagina = camp.getKey("/P");
    if (!pagina.isDictionary() || pagina.getObjGen() != a.pagina) return false;
    QPDFObjectHandle adnotari = pagina.getKey("/Annots");
    if (!adnotari.isArray() || adnotari.getArrayNItems() < 1) return false;
    QPDFObjectHandle ultima = adnotari.getArrayItem(adnotari.getArrayNItems() - 1);
    return ultima.isIndirect() && ultima.getObjectID() == a.numere.camp;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace

std::string EroarePdf::text() const {
  struct {
    std::string operator()(const PdfInvalid&) const { return "documentul nu e un PDF valid"; }
    std::string operator()(const FaraPagini&) const { return "documentul nu are nicio pagină"; }
    std::string operator()(const LocNegasit&) const {
      return "locul rezervat semnăturii nu a fost găsit în document";
    }
    std::string operator()(const SemnaturaPreaMare&) const {
      return "semnătura e prea mare pentru locul rezervat";
    }
    std::string operator()(const Semnare& s) const { return s.mesaj; }
    std::string operator()(const CertificatNemodificabil&) const {
      return "documentul este certificat și nu permite modificări";
    }
    std::string operator()(const Criptat&) const {
      return "documentul este protejat cu parolă și nu poate fi semnat";
    }
  } vizitator;
  return std::visit(vizitator, fel);
}

std::expected<void, EroarePdf> verifica_criptarea(std::span<const std::uint8_t> pdf) {
  try {
    auto intrare = pdf.subspan(inceput_antet(pdf));
    try {
      if (!incarca(intrare)->isEncrypted()) return {};
    } catch (const std::exception& e) {
      if (!criptat_nedeschis(e, intrare)) return {};
    }
    return std::unexpected(criptat());
  } catch (...) {
    // Left to semneaza_pdf, which reads the file again and says why.
    return {};
  }
}

std::expected<Octeti, EroarePdf> semneaza_pdf(std::span<const std::uint8_t> pdf,
                                              const InfoSemnatura& info,
                                              const ConstruiesteSemnatura& construieste_semnatura) {
  auto actualizare = scrie_actualizarea(pdf, info);
  if (!actualizare) return std::unexpected(actualizare.error());
  Octeti iesire;
  iesire.reserve(pdf.size() + actualizare->text.size());
  iesire.assign(pdf.begin(), pdf.end());
  std::size_t baza = iesire.size();
  iesire.insert(iesire.end(), actualizare->text.begin(), actualizare->text.end());
  // A file that needed a repair is handed back only in a form that reads.
  if (actualizare->de_verificat &&
      !se_citeste_inapoi(std::span<const std::uint8_t>(iesire).subspan(inceput_antet(pdf)),
                         *actualizare))
    return std::unexpected(invalid());

  // The hex string with its < > is the hole; the rest of the file is covered.
  std::size_t a = baza + actualizare->continut, b = a + 2 * kOctetiRezervati + 1, l = iesire.size();
  if (baza > a || iesire[a] != '<' || iesire[b] != '>')
    return std::unexpected(EroarePdf{EroarePdf::LocNegasit{}});
  std::string interval = fmt::format("[0 {} {} {}]", a, b + 1, l - (b + 1));
  if (interval.size() > kIntervalProvizoriu.size())
    return std::unexpected(EroarePdf{EroarePdf::LocNegasit{}});
  interval.resize(kIntervalProvizoriu.size(), ' ');
  std::copy(interval.begin(), interval.end(),
            iesire.begin() + static_cast<long>(baza + actualizare->interval));

  const std::span<const std::uint8_t> tot(iesire);
  const std::span<const std::uint8_t> acoperit[] = {tot.first(a), tot.subspan(b + 1)};
  auto semnatura = construieste_semnatura(acoperit);
  if (!semnatura)
    return std::unexpected(EroarePdf{EroarePdf::Semnare{std::move(semnatura.error())}});
  std::string hex = in_hex(*semnatura);
  if (hex.size() > b - a - 1) return std::unexpected(EroarePdf{EroarePdf::SemnaturaPreaMare{}});
  std::copy(hex.begin(), hex.end(), iesire.begin() + static_cast<long>(a + 1));
  return iesire;
}

}  // namespace ziri::pdf_semnatura
