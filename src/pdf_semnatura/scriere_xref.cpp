/*
 * Writes a PDF cross-reference section, either the classic table or a cross-reference stream,
 * followed by its trailer keys, startxref and %%EOF. toate_intrarile merges the entries qpdf read
 * from the existing file with the new ones, keyed by object number. scrie_xref sorts that list and
 * splits it into runs of consecutive numbers with subsectiuni. It then appends the section to
 * `text`. trailer_comun writes the keys both forms share, including /Prev when the trailer names
 * an earlier section. info_si_id builds the /Info and refreshed /ID part.
 */
#include <fmt/format.h>

#include <algorithm>
#include <map>
#include <random>

#include "pdf_semnatura/intern.h"

namespace ziri::pdf_semnatura {

namespace {

// Runs of consecutive object numbers, as both section forms list them.
std::vector<std::pair<long long, int>> subsectiuni(const std::vector<Intrare>& intrari) {
  std::vector<std::pair<long long, int>> rezultat;
  for (auto& o : intrari) {
    // Input must be sorted by number: [0,1,2,5,6] gives (0,3) and (5,2); a repeated or
    // out-of-order number just starts a new run.
    if (!rezultat.empty() && rezultat.back().first + rezultat.back().second == o.numar)
      ++rezultat.back().second;
    else
      rezultat.push_back({o.numar, 1});
  }
  return rezultat;
}

// Fewest big-endian bytes that hold v, from 1 to 8: 0 and 255 need 1, while 300 (0x12C) needs 2
// because 300 >> 8 is 1 but 300 >> 16 is 0.
int octeti_necesari(std::uint64_t v) {
  int n = 1;
  while (n < 8 && (v >> (8 * n)) != 0) ++n;
  return n;
}

std::string trailer_comun(const Trailer& t, long long marime) {
  // info_id is pasted straight after the root reference with no separator, so it has to start with
  // its own space, as each part info_si_id builds does.
  std::string rezultat =
      fmt::format("/Size {} /Root {}{}", marime, referinta(t.radacina), t.info_id);
  if (t.anterior) rezultat += fmt::format(" /Prev {}", *t.anterior);
  return rezultat;
}

// The trailer's /ID with its first half kept and a new second half, so a
// reader can tell this version of the file from the one it updates.
std::string id_nou(QPDFObjectHandle id) {
  // With no usable /ID (absent, not an array, or a first item that is not a string) the result is
  // empty and the trailer carries no /ID at all.
  if (!id.isArray() || id.getArrayNItems() < 1 || !id.getArrayItem(0).isString()) return "";
  std::random_device aleator;
  std::vector<std::uint8_t> nou(16);
  // Each random_device draw is cut to its low 8 bits; 16 such bytes form the new second half.
  for (auto& o : nou) o = static_cast<std::uint8_t>(aleator());
  std::string prim = id.getArrayItem(0).getStringValue();
  // Both halves go out as lowercase hex strings, the first one byte for byte as it was read.
  return fmt::format(" /ID [<{}> <{}>]",
                     in_hex({reinterpret_cast<const std::uint8_t*>(prim.data()), prim.size()}),
                     in_hex(nou));
}

}  // namespace

std::string info_si_id(QPDFObjectHandle trailer) {
  std::string rezultat;
  // /Info is copied as its unparsed form, so a reference stays a reference to the same object.
  if (trailer.hasKey("/Info")) rezultat += " /Info " + trailer.getKey("/Info").unparse();
  return rezultat + id_nou(trailer.getKey("/ID"));
}

void scrie_xref(std::string& text, std::size_t baza, std::vector<Intrare> intrari, FormaXref forma,
                const Trailer& trailer) {
  // Cross-reference order is by object number; both forms sort with this before grouping into
  // runs.
  auto dupa_numar = [](auto& a, auto& b) { return a.numar < b.numar; };
  if (forma == FormaXref::Tabel) {
    std::sort(intrari.begin(), intrari.end(), dupa_numar);
    // `baza` is the file offset at which `text` starts, so this is the absolute offset of the
    // "xref" keyword, which startxref must point at.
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
  // The stream's own entry is type 1 at the offset where its object header will begin, generation
  // 0; it is added before sorting so it falls into its run.
  intrari.push_back({numar_flux, 1, pozitie, 0});
  std::sort(intrari.begin(), intrari.end(), dupa_numar);
  std::uint64_t max2 = 0, max3 = 0;
  for (auto& o : intrari) max2 = std::max(max2, o.c2), max3 = std::max(max3, o.c3);
  // Widths come from the largest values: a largest offset of 70000 needs 3 bytes for field 2, and
  // field 3 is never under 2 bytes, so generation 65535 of entry 0 fits.
  int latime2 = octeti_necesari(max2), latime3 = std::max(2, octeti_necesari(max3));
  std::string date;
  for (auto& o : intrari) {
    // Each row is the type byte, then both fields big-endian at their widths; no filter is
    // applied, so /Length is the raw row bytes.
    date += static_cast<char>(o.tip);
    for (int b = latime2 - 1; b >= 0; --b) date += static_cast<char>((o.c2 >> (8 * b)) & 0xff);
    for (int b = latime3 - 1; b >= 0; --b) date += static_cast<char>((o.c3 >> (8 * b)) & 0xff);
  }
  std::vector<std::string> index;
  // /Index lists the same runs the table form writes as subsection headers.
  for (auto [prim, cate] : subsectiuni(intrari)) index.push_back(fmt::format("{} {}", prim, cate));
  text += fmt::format(
      "{} 0 obj\n<< /Type /XRef {} /Index {} /W [1 {} {}] /Length {} >>\nstream\n{}\nendstream\n"
      "endobj\nstartxref\n{}\n%%EOF\n",
      numar_flux, trailer_comun(trailer, trailer.numere.marime(forma)), tablou(index), latime2,
      latime3, date.size(), date, pozitie);
}

std::vector<Intrare> toate_intrarile(QPDF& pdf, const std::vector<Intrare>& noi) {
  std::map<long long, Intrare> dupa_numar;
  // Entry 0 heads the free list with generation 65535; object numbers 0 and below from the old
  // table are skipped, so this is its only source.
  dupa_numar[0] = {0, 0, 0, 65535};
  for (auto& [og, e] : pdf.getXRefTable()) {
    if (og.getObj() <= 0) continue;
    // Type 1 keeps offset and generation, type 2 keeps the object stream number and index; other
    // types, free entries included, are not carried over.
    if (e.getType() == 1)
      dupa_numar[og.getObj()] = {og.getObj(), 1, static_cast<std::uint64_t>(e.getOffset()),
                                 static_cast<std::uint64_t>(og.getGen())};
    else if (e.getType() == 2)
      dupa_numar[og.getObj()] = {og.getObj(), 2, static_cast<std::uint64_t>(e.getObjStreamNumber()),
                                 static_cast<std::uint64_t>(e.getObjStreamIndex())};
  }
  // New entries replace old ones of the same number, and the map hands them back sorted by number.
  for (auto& o : noi) dupa_numar[o.numar] = o;
  std::vector<Intrare> rezultat;
  for (auto& [_, o] : dupa_numar) rezultat.push_back(o);
  return rezultat;
}

}  // namespace ziri::pdf_semnatura
