#include "pdf_semnatura/pdf_semnatura.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <fmt/format.h>
#include <optional>
#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFWriter.hh>
#include <set>

#include "pdf_semnatura/aspect.h"

namespace ziri::pdf_semnatura {

namespace {

constexpr std::size_t kOctetiRezervati = 16384;
constexpr std::string_view kIntervalProvizoriu = "[0 1000000000 1000000000 1000000000]";
constexpr std::string_view kNumeCamp = "SemnaturaZULVO";

EroarePdf invalid() { return EroarePdf{EroarePdf::PdfInvalid{}}; }

enum class FormaXref { Tabel, Flux };

// The input's last cross-reference section, as its final startxref names it.
struct SectiuneXref {
  std::size_t pozitie = 0;
  FormaXref forma = FormaXref::Tabel;
};

bool spatiu_pdf(std::uint8_t c) {
  return c == 0 || c == 9 || c == 10 || c == 12 || c == 13 || c == 32;
}

std::optional<std::size_t> citeste_numar(std::span<const std::uint8_t> pdf, std::size_t& i) {
  while (i < pdf.size() && spatiu_pdf(pdf[i])) ++i;
  std::size_t n = 0;
  auto inceput = reinterpret_cast<const char*>(pdf.data()) + i;
  auto [p, ec] = std::from_chars(inceput, reinterpret_cast<const char*>(pdf.data()) + pdf.size(), n);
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

// A literal string: \ ( ) escaped, and CR too, which a reader would turn into LF.
std::string sir_literal(std::string_view text) {
  std::string rezultat = "(";
  for (char c : text) {
    if (c == '\\' || c == '(' || c == ')') rezultat += '\\';
    if (c == '\r') {
      rezultat += "\\r";
      continue;
    }
    rezultat += c;
  }
  return rezultat + ")";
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
      if (c.isDictionary() && c.getKey("/T").isString()) luate.insert(c.getKey("/T").getUTF8Value());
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

// What is appended to the input, and where the signature's places are in it.
struct Actualizare {
  std::string text;
  std::size_t interval = 0;  // offset of the ByteRange array's [
  std::size_t continut = 0;  // offset of the Contents string's <
};

struct Obiect {
  long long numar;
  int generatie;
  std::size_t pozitie;
};

void adauga_obiect(std::string& text, std::size_t baza, std::vector<Obiect>& obiecte, long long numar,
                   int generatie, std::string_view corp) {
  obiecte.push_back({numar, generatie, baza + text.size()});
  text += fmt::format("{} {} obj\n{}\nendobj\n", numar, generatie, corp);
}

// Runs of consecutive object numbers, as both section forms list them.
std::vector<std::pair<long long, int>> subsectiuni(const std::vector<Obiect>& obiecte) {
  std::vector<std::pair<long long, int>> rezultat;
  for (auto& o : obiecte) {
    if (!rezultat.empty() && rezultat.back().first + rezultat.back().second == o.numar)
      ++rezultat.back().second;
    else
      rezultat.push_back({o.numar, 1});
  }
  return rezultat;
}

std::string trailer_comun(QPDFObjectHandle trailer, long long marime, QPDFObjGen radacina,
                          std::size_t anterior) {
  std::string rezultat = fmt::format("/Size {} /Root {}", marime, referinta(radacina));
  for (const char* k : {"/Info", "/ID"})
    if (trailer.hasKey(k)) rezultat += fmt::format(" {} {}", k, trailer.getKey(k).unparse());
  return rezultat + fmt::format(" /Prev {}", anterior);
}

void scrie_xref(std::string& text, std::size_t baza, std::vector<Obiect> obiecte,
                const SectiuneXref& anterioara, QPDFObjectHandle trailer, long long n,
                QPDFObjGen radacina) {
  if (anterioara.forma == FormaXref::Tabel) {
    std::sort(obiecte.begin(), obiecte.end(), [](auto& a, auto& b) { return a.numar < b.numar; });
    std::size_t pozitie = baza + text.size();
    text += "xref\n";
    std::size_t i = 0;
    for (auto [prim, cate] : subsectiuni(obiecte)) {
      text += fmt::format("{} {}\n", prim, cate);
      for (int k = 0; k < cate; ++k, ++i)
        text += fmt::format("{:010} {:05} n\r\n", obiecte[i].pozitie, obiecte[i].generatie);
    }
    text += fmt::format("trailer\n<< {} >>\nstartxref\n{}\n%%EOF\n",
                        trailer_comun(trailer, n + 6, radacina, anterioara.pozitie), pozitie);
    return;
  }
  // A cross-reference stream lists itself too: object N+6.
  long long numar_flux = n + 6;
  std::size_t pozitie = baza + text.size();
  obiecte.push_back({numar_flux, 0, pozitie});
  std::sort(obiecte.begin(), obiecte.end(), [](auto& a, auto& b) { return a.numar < b.numar; });
  int latime = 1;
  while (latime < 8 && (pozitie >> (8 * latime)) != 0) ++latime;
  std::string date;
  for (auto& o : obiecte) {
    date += '\x01';
    for (int b = latime - 1; b >= 0; --b) date += static_cast<char>((o.pozitie >> (8 * b)) & 0xff);
    date += static_cast<char>((o.generatie >> 8) & 0xff);
    date += static_cast<char>(o.generatie & 0xff);
  }
  std::vector<std::string> index;
  for (auto [prim, cate] : subsectiuni(obiecte)) index.push_back(fmt::format("{} {}", prim, cate));
  text += fmt::format(
      "{} 0 obj\n<< /Type /XRef {} /Index {} /W [1 {} 2] /Length {} >>\nstream\n{}\nendstream\n"
      "endobj\nstartxref\n{}\n%%EOF\n",
      numar_flux, trailer_comun(trailer, n + 7, radacina, anterioara.pozitie), tablou(index),
      latime, date.size(), date, pozitie);
}

// Reads what the update needs and writes it. Any qpdf exception here is a
// document qpdf cannot read as we need it.
std::expected<Actualizare, EroarePdf> pregateste(QPDF& pdf, std::size_t lungime,
                                                 const SectiuneXref& anterioara,
                                                 const InfoSemnatura& info) {
  QPDFObjectHandle trailer = pdf.getTrailer();
  // Past every number the old sections may use, also free ones below /Size.
  long long n = 0;
  for (auto& [og, _] : pdf.getXRefTable()) n = std::max<long long>(n, og.getObj());
  if (auto marime = trailer.getKey("/Size"); marime.isInteger() && marime.getIntValue() < (1LL << 40))
    n = std::max(n, marime.getIntValue() - 1);

  QPDFObjectHandle radacina_ref = trailer.getKey("/Root");
  if (!radacina_ref.isIndirect() || !radacina_ref.isDictionary())
    return std::unexpected(invalid());

  std::set<QPDFObjGen> pe_drum;
  auto ultima = ultima_pagina(radacina_ref.getKey("/Pages"), pe_drum, 0);
  if (!ultima) return std::unexpected(ultima.error());
  if (!*ultima) return std::unexpected(EroarePdf{EroarePdf::FaraPagini{}});
  QPDFObjectHandle pagina = **ultima;

  QPDFObjectHandle formular = radacina_ref.getKey("/AcroForm");
  if (!formular.isDictionary()) formular = QPDFObjectHandle::newDictionary();
  QPDFObjectHandle campuri = formular.getKey("/Fields");

  Actualizare a;
  std::size_t baza = lungime;
  // The input may end without an end of line after %%EOF.
  a.text = "\n";
  std::vector<Obiect> obiecte;
  long long font = n + 1, aspect = n + 2, semnatura = n + 3, camp = n + 4, formular_nou = n + 5;

  adauga_obiect(a.text, baza, obiecte, font, 0,
                "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
  std::string continut_aspect = text_aspect(info);
  adauga_obiect(a.text, baza, obiecte, aspect, 0,
                fmt::format("<< /Type /XObject /Subtype /Form /BBox [0 0 200 60] /Resources << "
                            "/Font << /Helv {} >> >> /Length {} >>\nstream\n{}\nendstream",
                            referinta(font), continut_aspect.size(), continut_aspect));

  std::string inceput_sig = "<< /Type /Sig /Filter /Adobe.PPKLite /SubFilter /adbe.pkcs7.detached /Contents ";
  std::string dupa_continut = " /ByteRange ";
  std::size_t pozitie_sig = baza + a.text.size() + fmt::formatted_size("{} 0 obj\n", semnatura);
  a.continut = pozitie_sig + inceput_sig.size();
  a.interval = a.continut + 2 * kOctetiRezervati + 2 + dupa_continut.size();
  adauga_obiect(a.text, baza, obiecte, semnatura, 0,
                fmt::format("{}<{}>{}{} /Name {} /M {} /Reason (Semnatura electronica a documentului) >>",
                            inceput_sig, std::string(2 * kOctetiRezervati, '0'), dupa_continut,
                            kIntervalProvizoriu, sir_literal(fara_diacritice(info.nume)),
                            sir_literal(info.data_pdf)));

  adauga_obiect(a.text, baza, obiecte, camp, 0,
                fmt::format("<< /Type /Annot /Subtype /Widget /FT /Sig /Rect [340 40 540 100] /T {} "
                            "/V {} /F 4 /P {} /AP << /N {} >> >>",
                            sir_literal(nume_camp_liber(campuri)), referinta(semnatura),
                            referinta(pagina.getObjGen()), referinta(aspect)));

  std::vector<std::string> lista_campuri = elemente(campuri);
  lista_campuri.push_back(referinta(camp));
  std::string corp_formular = "<<";
  for (auto& [k, v] : formular.getDictAsMap())
    if (k != "/Fields" && k != "/SigFlags") corp_formular += fmt::format(" {} {}", cheie(k), v.unparse());
  corp_formular += fmt::format(" /Fields {} /SigFlags 3 >>", tablou(lista_campuri));
  adauga_obiect(a.text, baza, obiecte, formular_nou, 0, corp_formular);

  std::vector<std::string> adnotari = elemente(pagina.getKey("/Annots"));
  adnotari.push_back(referinta(camp));
  QPDFObjGen og_pagina = pagina.getObjGen(), og_radacina = radacina_ref.getObjGen();
  adauga_obiect(a.text, baza, obiecte, og_pagina.getObj(), og_pagina.getGen(),
                dictionar_schimbat(pagina, "/Annots", tablou(adnotari)));
  adauga_obiect(a.text, baza, obiecte, og_radacina.getObj(), og_radacina.getGen(),
                dictionar_schimbat(radacina_ref, "/AcroForm", referinta(formular_nou)));

  scrie_xref(a.text, baza, std::move(obiecte), anterioara, trailer, n, og_radacina);
  return a;
}

std::unique_ptr<QPDF> incarca(std::span<const std::uint8_t> octeti) {
  auto pdf = std::make_unique<QPDF>();
  pdf->setSuppressWarnings(true);
  pdf->processMemoryFile("document", reinterpret_cast<const char*>(octeti.data()), octeti.size());
  return pdf;
}

// Loads, reads and writes the update; a file qpdf had to repair is first
// rewritten whole, so the update lands on a sound file.
std::expected<Actualizare, EroarePdf> actualizeaza(std::span<const std::uint8_t> intrare,
                                                   const InfoSemnatura& info, Octeti& baza) {
  // Room for the update, so appending it does not move the file again.
  baza.reserve(intrare.size() + 4 * kOctetiRezervati);
  baza.assign(intrare.begin(), intrare.end());
  for (int incercare = 0; incercare < 2; ++incercare) {
    std::unique_ptr<QPDF> pdf;
    try {
      pdf = incarca(baza);
    } catch (const std::exception&) {
      return std::unexpected(invalid());
    }
    // Signing an encrypted file would need its objects encrypted too.
    if (pdf->isEncrypted()) return std::unexpected(invalid());
    auto anterioara = ultima_sectiune(baza);
    std::expected<Actualizare, EroarePdf> a = std::unexpected(invalid());
    try {
      if (anterioara) a = pregateste(*pdf, baza.size(), *anterioara, info);
    } catch (const std::exception&) {
      return std::unexpected(invalid());
    }
    bool reparat = pdf->anyWarnings();
    if (!reparat && (a || !std::holds_alternative<EroarePdf::PdfInvalid>(a.error().fel))) return a;
    if (incercare == 1) return a;
    try {
      QPDFWriter scriitor(*pdf);
      scriitor.setOutputMemory();
      scriitor.write();
      auto buf = scriitor.getBufferSharedPointer();
      baza.assign(buf->getBuffer(), buf->getBuffer() + buf->getSize());
    } catch (const std::exception&) {
      // What qpdf cannot write back is damage it could not repair.
      return std::unexpected(invalid());
    }
  }
  return std::unexpected(invalid());
}

}  // namespace

std::string EroarePdf::text() const {
  struct {
    std::string operator()(const PdfInvalid&) const { return "documentul nu e un PDF valid"; }
    std::string operator()(const FaraPagini&) const { return "documentul nu are nicio pagină"; }
    std::string operator()(const Scriere& s) const {
      return fmt::format("nu s-a putut scrie documentul semnat: {}", s.detaliu);
    }
    std::string operator()(const LocNegasit&) const {
      return "locul rezervat semnăturii nu a fost găsit în document";
    }
    std::string operator()(const SemnaturaPreaMare&) const {
      return "semnătura e prea mare pentru locul rezervat";
    }
    std::string operator()(const Semnare& s) const { return s.mesaj; }
  } vizitator;
  return std::visit(vizitator, fel);
}

std::string afiseaza_eroare_pdf(const EroarePdf& e) { return e.text(); }

std::expected<Octeti, EroarePdf> semneaza_pdf(std::span<const std::uint8_t> pdf,
                                              const InfoSemnatura& info,
                                              const ConstruiesteSemnatura& construieste_semnatura) {
  Octeti iesire;
  auto actualizare = actualizeaza(pdf, info, iesire);
  if (!actualizare) return std::unexpected(actualizare.error());
  std::size_t baza = iesire.size();
  iesire.insert(iesire.end(), actualizare->text.begin(), actualizare->text.end());

  // The hex string with its < > is the hole; the rest of the file is covered.
  std::size_t a = actualizare->continut, b = a + 2 * kOctetiRezervati + 1, l = iesire.size();
  if (baza > a || iesire[a] != '<' || iesire[b] != '>')
    return std::unexpected(EroarePdf{EroarePdf::LocNegasit{}});
  std::string interval = fmt::format("[0 {} {} {}]", a, b + 1, l - (b + 1));
  if (interval.size() > kIntervalProvizoriu.size())
    return std::unexpected(EroarePdf{EroarePdf::LocNegasit{}});
  interval.resize(kIntervalProvizoriu.size(), ' ');
  std::copy(interval.begin(), interval.end(), iesire.begin() + static_cast<long>(actualizare->interval));

  Octeti acoperit;
  acoperit.reserve(l - (b + 1 - a));
  acoperit.insert(acoperit.end(), iesire.begin(), iesire.begin() + static_cast<long>(a));
  acoperit.insert(acoperit.end(), iesire.begin() + static_cast<long>(b + 1), iesire.end());
  auto semnatura = construieste_semnatura(acoperit);
  if (!semnatura) return std::unexpected(EroarePdf{EroarePdf::Semnare{std::move(semnatura.error())}});
  std::string hex = in_hex(*semnatura);
  if (hex.size() > b - a - 1) return std::unexpected(EroarePdf{EroarePdf::SemnaturaPreaMare{}});
  std::copy(hex.begin(), hex.end(), iesire.begin() + static_cast<long>(a + 1));
  return iesire;
}

}  // namespace ziri::pdf_semnatura
