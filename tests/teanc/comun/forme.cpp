/*
 * Builds test stacks, each holding a name, PDF bytes and the two code texts its pages carry, in
 * layouts a page reader must handle. The layouts are image strips, form XObjects with their own
 * matrices, inline images, resources inherited from the page tree, Group 3 variants, an image mask
 * without BitsPerComponent, and, when the outside tools exist, Ghostscript Group 4 and img2pdf
 * JPEG 2000. felurile describes each layout as a Fel, whose pagina callback writes the image
 * objects into a PdfBrut and returns the page content and the XObject names it uses. teanc_din
 * turns those results into pages, a page tree and a catalog.
 */
#include "comun/forme.h"

#include <fmt/format.h>
#include <tiffio.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <stdexcept>

namespace ziri::teanc::test {

namespace {

namespace fs = std::filesystem;

// A PDF written object by object, so the forms are exactly as made here.
class PdfBrut {
 public:
  // Object numbers start at 1 because xref entry 0 is the free head. Reserving early lets the
  // catalog and page tree take numbers 1 and 2 before their bodies, which name later objects, are
  // known.
  int rezerva() {
    corpuri_.emplace_back();
    return static_cast<int>(corpuri_.size());
  }
  // n is an object number, so index n - 1; at() throws for a number never reserved.
  void pune(int n, std::string corp) {
    corpuri_.at(static_cast<std::size_t>(n - 1)) = std::move(corp);
  }
  int obiect(std::string corp) {
    const int n = rezerva();
    pune(n, std::move(corp));
    return n;
  }
  // /Length is the exact data size; the newline before endstream lies outside it.
  int flux(const std::string& dictionar, const Octeti& date) {
    return obiect(fmt::format("<< {} /Length {} >>\nstream\n", dictionar, date.size()) +
                  std::string(date.begin(), date.end()) + "\nendstream");
  }
  // Records each object's byte offset as it is appended, then writes one xref entry per object
  // after the free entry 0. Each entry is a 10-digit offset with generation 0. startxref holds the
  // offset of the xref keyword. The second header line carries high bytes so the file reads as
  // binary.
  Octeti scrie(int catalog) const {
    std::string o = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n";
    std::vector<std::size_t> locuri;
    for (std::size_t i = 0; i < corpuri_.size(); ++i) {
      locuri.push_back(o.size());
      o += fmt::format("{} 0 obj\n{}\nendobj\n", i + 1, corpuri_[i]);
    }
    const std::size_t xref = o.size();
    o += fmt::format("xref\n0 {}\n0000000000 65535 f \n", corpuri_.size() + 1);
    for (auto l : locuri) o += fmt::format("{:010} 00000 n \n", l);
    o += fmt::format("trailer\n<< /Size {} /Root {} 0 R >>\nstartxref\n{}\n%%EOF\n",
                     corpuri_.size() + 1, catalog, xref);
    return Octeti(o.begin(), o.end());
  }

 private:
  std::vector<std::string> corpuri_;
};

// One page as drawn: its content and the XObjects it names.
struct PaginaBruta {
  std::string continut;
  // Pairs of resource name, as used by Do in the content, and object number.
  std::vector<std::pair<std::string, int>> xobiecte;
};

// Holds a reference to the picture, so it must not outlive it. Sizes convert pixels to points:
// 1000 px at 200 dpi is 360 pt.
struct Desen {
  const Poza& poza;
  double dpi;
  std::uint32_t pagina;  // from 0, for unique names
  double latime_pt() const { return poza.latime * 72.0 / dpi; }
  double inaltime_pt() const { return poza.inaltime * 72.0 / dpi; }
};

// For example, {("Im0", 5)} gives "<< /XObject << /Im0 5 0 R >> >>", and an empty list gives an
// empty /XObject dictionary.
std::string dictionar_xobiecte(const std::vector<std::pair<std::string, int>>& x) {
  std::string d = "<< /XObject <<";
  for (const auto& [nume, n] : x) d += fmt::format(" /{} {} 0 R", nume, n);
  return d + " >> >>";
}

// Copies rows [de_la, pana_la) into a new picture; it requires de_la <= pana_la <= inaltime.
Poza randuri(const Poza& p, std::uint32_t de_la, std::uint32_t pana_la) {
  Poza r{p.latime, pana_la - de_la, {}};
  r.pixeli.assign(p.pixeli.begin() + std::ptrdiff_t{de_la} * p.latime,
                  p.pixeli.begin() + std::ptrdiff_t{pana_la} * p.latime);
  return r;
}

std::string imagine_gri(const Poza& p, const std::string& filtru) {
  return fmt::format(
      "/Type /XObject /Subtype /Image /Width {} /Height {} /ColorSpace /DeviceGray "
      "/BitsPerComponent 8 {}",
      p.latime, p.inaltime, filtru);
}

// /Columns and /Rows repeat the image size; parametri adds /K and the alignment keys.
std::string imagine_fax(const Poza& p, const std::string& parametri) {
  return fmt::format(
      "/Type /XObject /Subtype /Image /Width {0} /Height {1} /ColorSpace /DeviceGray "
      "/BitsPerComponent 1 /Filter /CCITTFaxDecode /DecodeParms << /Columns {0} /Rows {1} {2} >>",
      p.latime, p.inaltime, parametri);
}

enum class FelFasie { Flate, Jpeg, G4 };

int fasie(PdfBrut& pdf, const Poza& f, FelFasie fel) {
  switch (fel) {
    case FelFasie::Flate:
      return pdf.flux(imagine_gri(f, "/Filter /FlateDecode"), zlib(f.pixeli));
    case FelFasie::Jpeg:
      return pdf.flux(imagine_gri(f, "/Filter /DCTDecode"), jpeg_gri(f, 85));
    case FelFasie::G4:
      return pdf.flux(imagine_fax(f, "/K -1"), g4(f));
  }
  return 0;
}

// The picture cut in strips of `inaltime_fasie` rows, each placed where it stands.
std::string fasii(PdfBrut& pdf, const Desen& d, std::uint32_t inaltime_fasie, FelFasie fel,
                  std::vector<std::pair<std::string, int>>& xobiecte) {
  std::string continut;
  // Strips run from the top, and the last one may be short. 1400 rows in strips of 175 make
  // exactly 8, while 3508 in strips of 64 make 54 full strips and one of 52. PDF's y axis grows
  // upward, so each strip's bottom is placed (inaltime - sfarsit) rows up: the first 175-row strip
  // at 200 dpi sits at 1225*72/200 = 441 pt.
  for (std::uint32_t y = 0, i = 0; y < d.poza.inaltime; y += inaltime_fasie, ++i) {
    const std::uint32_t sfarsit = std::min(d.poza.inaltime, y + inaltime_fasie);
    // The strip and page indices keep names distinct across pages.
    const std::string nume = fmt::format("S{}p{}", i, d.pagina);
    xobiecte.emplace_back(nume, fasie(pdf, randuri(d.poza, y, sfarsit), fel));
    continut +=
        fmt::format("q {:.4f} 0 0 {:.4f} 0 {:.4f} cm /{} Do Q\n", d.latime_pt(),
                    (sfarsit - y) * 72.0 / d.dpi, (d.poza.inaltime - sfarsit) * 72.0 / d.dpi, nume);
  }
  return continut;
}

// Scales the image's unit square to the picture's size in points at the origin, covering the page.
std::string peste_pagina(const Desen& d, const std::string& nume) {
  return fmt::format("q {:.4f} 0 0 {:.4f} 0 0 cm /{} Do Q\n", d.latime_pt(), d.inaltime_pt(), nume);
}

// inainte goes before the drawing, for example "0 g\n" to set the fill colour an image mask paints
// with.
PaginaBruta o_imagine(PdfBrut& pdf, const Desen& d, const std::string& dictionar,
                      const Octeti& date, const std::string& inainte = "") {
  const std::string nume = fmt::format("Im{}", d.pagina);
  return {inainte + peste_pagina(d, nume), {{nume, pdf.flux(dictionar, date)}}};
}

// The single space after ID separates it from the binary data, and the newline before EI ends the
// data.
std::string inline_bi(const std::string& dictionar, const Octeti& date) {
  return fmt::format("BI {} ID ", dictionar) + std::string(date.begin(), date.end()) + "\nEI";
}

// Runs `comanda` through the shell; false when it fails.
bool ruleaza(const std::string& comanda) {
  return std::system((comanda + " >/dev/null 2>&1").c_str()) == 0;
}

Octeti citeste_fisier(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return Octeti(std::istreambuf_iterator<char>(f), {});
}

void scrie_fisier(const fs::path& p, const Octeti& o) {
  std::ofstream f(p, std::ios::binary);
  f.write(reinterpret_cast<const char*>(o.data()), static_cast<std::streamsize>(o.size()));
}

// mkdtemp fills in XXXXXX in place inside the string's buffer. The destructor removes the
// directory and its contents, ignoring errors.
struct DosarTemporar {
  fs::path cale;
  DosarTemporar() {
    std::string s = (fs::temp_directory_path() / "teanc-forme-XXXXXX").string();
    if (!mkdtemp(s.data())) throw std::runtime_error("mkdtemp");
    cale = s;
  }
  ~DosarTemporar() {
    std::error_code e;
    fs::remove_all(cale, e);
  }
};

// Binary greyscale PGM (P5) with maxval 255, handed to convert below.
void scrie_pgm(const fs::path& cale, const Poza& p) {
  Octeti o;
  const std::string antet = fmt::format("P5\n{} {}\n255\n", p.latime, p.inaltime);
  o.assign(antet.begin(), antet.end());
  o.insert(o.end(), p.pixeli.begin(), p.pixeli.end());
  scrie_fisier(cale, o);
}

// Ghostscript's CCITTFaxEncode with every line byte-aligned.
std::optional<Octeti> g4_ghostscript(const Poza& p) {
  // Feeds the 1-bit rows from biti (1 = white) through CCITTFaxEncode with K -1, which is Group 4.
  // -dNOSAFER is what lets the PostScript open files. Returns nullopt when gs fails.
  DosarTemporar d;
  scrie_fisier(d.cale / "biti", biti(p));
  const auto iesire = d.cale / "g4";
  const std::string ps = fmt::format(
      "/f ({}) (w) file << /K -1 /Columns {} /Rows {} /EncodedByteAlign true >> /CCITTFaxEncode "
      "filter def /i ({}) (r) file def {{ i 65536 string readstring exch f exch writestring not "
      "{{exit}} if }} loop f closefile",
      iesire.string(), p.latime, p.inaltime, (d.cale / "biti").string());
  if (!ruleaza(fmt::format("gs -q -dNOSAFER -dBATCH -dNODISPLAY -c '{}'", ps))) return std::nullopt;
  return citeste_fisier(iesire);
}

// img2pdf's PDF of the pictures as JPEG 2000 files made by ImageMagick.
std::optional<Octeti> jpx_img2pdf(const std::vector<Poza>& poze, double dpi) {
  // Each picture goes to PGM and then to JP2. Any failed command returns nullopt, and
  // DosarTemporar cleans up on either path.
  DosarTemporar d;
  std::string fisiere;
  for (std::size_t i = 0; i < poze.size(); ++i) {
    const auto pgm = d.cale / fmt::format("p{}.pgm", i), jp2 = d.cale / fmt::format("p{}.jp2", i);
    scrie_pgm(pgm, poze[i]);
    if (!ruleaza(fmt::format("/usr/bin/convert '{}' -density {} -units PixelsPerInch '{}'",
                             pgm.string(), dpi, jp2.string())))
      return std::nullopt;
    fisiere += " '" + jp2.string() + "'";
  }
  const auto iesire = d.cale / "jpx.pdf";
  // ImageMagick's JP2 carries no resolution; img2pdf is told it.
  if (!ruleaza(fmt::format("img2pdf --imgsize {0}dpix{0}dpi{1} -o '{2}'", dpi, fisiere,
                           iesire.string())))
    return std::nullopt;
  return citeste_fisier(iesire);
}

using Pagina = std::function<PaginaBruta(PdfBrut&, const Desen&)>;

struct Fel {
  std::string nume;
  Pagina pagina;
  // Size in pixels of each page's picture; dpi sets its size in points.
  std::uint32_t latime, inaltime;
  double dpi;
  std::uint32_t granita;  // a strip boundary the code stands across; 0 puts it in the corner
  // Puts every page's XObjects on the Pages node instead of the page, so a reader must inherit
  // them.
  bool resurse_pe_arbore = false;
  bool intors = false;  // drawn turned a quarter through the content's matrix, on a landscape page
};

// Pixels per module of every symbol drawn here.
constexpr std::uint32_t kModul = 5;

// With granita set, the code sits 40 px from the right edge with its centre 3 rows below granita,
// so it straddles a strip boundary. In the first layout, 1225 = 7*175, so the code is split
// between strips 7 and 8 and reads only when the strips are assembled. Likewise 1232 = 14*88, 3264
// = 51*64, and 700 halves 1400.
Poza poza_cu_cod(const Fel& f, const std::string& text, Simbol s) {
  Poza p = poza_alba(f.latime, f.inaltime);
  if (f.granita == 0) {
    deseneaza_cod_la(p, text, s, Colt::JosDreapta, kModul, 40);
  } else {
    const std::uint32_t latura = latura_cod(text, s, kModul);
    deseneaza_cod(p, text, s, f.latime - 40 - latura, f.granita - latura / 2 + 3, kModul);
  }
  return p;
}

// Reserves catalog and tree first because each page names the tree as /Parent before the tree's
// /Kids list can be written.
Octeti teanc_din(const Fel& f, const std::vector<Poza>& poze) {
  PdfBrut pdf;
  const int catalog = pdf.rezerva(), arbore = pdf.rezerva();
  std::vector<int> pagini;
  std::vector<std::pair<std::string, int>> pe_arbore;
  for (std::uint32_t i = 0; i < poze.size(); ++i) {
    const Desen d{poze[i], f.dpi, i};
    PaginaBruta pb = f.pagina(pdf, d);
    // The matrix [0 1 -1 0 H 0] maps (x, y) to (H - y, x), a quarter turn counter-clockwise
    // shifted right by the picture's height. The picture thus fills a landscape media box of H by
    // W points.
    if (f.intors)
      pb.continut = fmt::format("q 0 1 -1 0 {:.4f} 0 cm\n{}Q\n", d.inaltime_pt(), pb.continut);
    // With an empty dictionary the content stream's header is just /Length.
    const int continut = pdf.flux("", Octeti(pb.continut.begin(), pb.continut.end()));
    std::string resurse;
    if (f.resurse_pe_arbore)
      pe_arbore.insert(pe_arbore.end(), pb.xobiecte.begin(), pb.xobiecte.end());
    else
      resurse = "/Resources " + dictionar_xobiecte(pb.xobiecte);
    pagini.push_back(pdf.obiect(fmt::format(
        "<< /Type /Page /Parent {} 0 R /MediaBox [0 0 {:.4f} {:.4f}] {} /Contents {} 0 R >>",
        arbore, f.intors ? d.inaltime_pt() : d.latime_pt(),
        f.intors ? d.latime_pt() : d.inaltime_pt(), resurse, continut)));
  }
  std::string copii;
  for (int p : pagini) copii += fmt::format(" {} 0 R", p);
  // With resurse_pe_arbore, all pages' XObjects share one dictionary on the tree. This relies on
  // names carrying the page index, as o_imagine's Im0, Im1 do.
  pdf.pune(arbore, fmt::format("<< /Type /Pages /Kids [{}] /Count {} {} >>", copii, pagini.size(),
                               f.resurse_pe_arbore ? "/Resources " + dictionar_xobiecte(pe_arbore)
                                                   : std::string()));
  pdf.pune(catalog, fmt::format("<< /Type /Catalog /Pages {} 0 R >>", arbore));
  return pdf.scrie(catalog);
}

// The strip height and kind are captured by value, so the callback outlives the call.
Pagina in_fasii(std::uint32_t randuri_fasie, FelFasie fel) {
  return [=](PdfBrut& pdf, const Desen& d) {
    PaginaBruta pb;
    pb.continut = fasii(pdf, d, randuri_fasie, fel, pb.xobiecte);
    return pb;
  };
}

// The page is one inline image: `dictionar` with %W and %H for its size.
Pagina inline_peste(std::string dictionar, std::function<Octeti(const Poza&)> date) {
  // Replaces every %W and %H, so "/W %W /H %H" on a 1000x1400 picture becomes "/W 1000 /H 1400".
  // The search restarts after each replacement, which ends because digits contain no %. No
  // XObjects are returned, so the page gets an empty /XObject dictionary.
  return [=](PdfBrut&, const Desen& d) {
    std::string dict = dictionar;
    for (const auto& [semn, v] : {std::pair{"%W", d.poza.latime}, std::pair{"%H", d.poza.inaltime}})
      for (auto loc = dict.find(semn); loc != std::string::npos; loc = dict.find(semn))
        dict.replace(loc, 2, std::to_string(v));
    return PaginaBruta{fmt::format("q {:.4f} 0 0 {:.4f} 0 0 cm {} Q\n", d.latime_pt(),
                                   d.inaltime_pt(), inline_bi(dict, date(d.poza))),
                       {}};
  };
}

std::vector<Fel> felurile() {
  std::vector<Fel> f;
  // Strips: 8 Flate, 16 JPEG, 55 Group 4 of 64 rows on an A4 page at 300 dpi.
  f.push_back({"8 fâșii Flate", in_fasii(175, FelFasie::Flate), 1000, 1400, 200, 1225});
  // Turned by the content, the strips cannot simply be put together: drawn whole.
  f.push_back({"8 fâșii Flate întoarse", in_fasii(175, FelFasie::Flate), 1000, 1400, 200, 1225,
               false, true});
  f.push_back({"16 fâșii JPEG", in_fasii(88, FelFasie::Jpeg), 1000, 1408, 200, 1232});
  f.push_back({"55 fâșii Group 4", in_fasii(64, FelFasie::G4), 2480, 3508, 300, 3264});
  // The page draws a form whose own content draws the image over its BBox, so the placement comes
  // through the form.
  f.push_back({"formă",
               [](PdfBrut& pdf, const Desen& d) {
                 const int im =
                     pdf.flux(imagine_gri(d.poza, "/Filter /FlateDecode"), zlib(d.poza.pixeli));
                 const std::string c = peste_pagina(d, "Im");
                 const int forma =
                     pdf.flux(fmt::format("/Type /XObject /Subtype /Form /BBox [0 0 {:.4f} {:.4f}] "
                                          "/Resources << /XObject << /Im {} 0 R >> >>",
                                          d.latime_pt(), d.inaltime_pt(), im),
                              Octeti(c.begin(), c.end()));
                 const std::string nume = fmt::format("Fm{}", d.pagina);
                 return PaginaBruta{fmt::format("/{} Do\n", nume), {{nume, forma}}};
               },
               1000, 1400, 200, 0});
  // The inner form holds two 700-row JPEG strips. The outer form's /Matrix halves the drawing and
  // the page's cm doubles it, giving identity overall, and granita 700 puts the code across the
  // two strips.
  f.push_back(
      {"forme imbricate cu fâșii JPEG",
       [](PdfBrut& pdf, const Desen& d) {
         std::vector<std::pair<std::string, int>> x;
         const std::string c = fasii(pdf, d, 700, FelFasie::Jpeg, x);
         const int interioara = pdf.flux(
             fmt::format("/Type /XObject /Subtype /Form /BBox [0 0 {:.4f} {:.4f}] /Resources {}",
                         d.latime_pt(), d.inaltime_pt(), dictionar_xobiecte(x)),
             Octeti(c.begin(), c.end()));
         // The outer form draws at half size; the page doubles it back.
         const std::string ce = "/In Do\n";
         const int exterioara = pdf.flux(
             fmt::format("/Type /XObject /Subtype /Form /BBox [0 0 {:.4f} {:.4f}] "
                         "/Matrix [0.5 0 0 0.5 0 0] /Resources << /XObject << /In {} 0 R >> >>",
                         d.latime_pt(), d.inaltime_pt(), interioara),
             Octeti(ce.begin(), ce.end()));
         const std::string nume = fmt::format("Fm{}", d.pagina);
         return PaginaBruta{fmt::format("q 2 0 0 2 0 0 cm /{} Do Q\n", nume), {{nume, exterioara}}};
       },
       1000, 1400, 200, 700});
  // Uses the abbreviated inline keys and names (/W, /CS /G, /BPC, /F /Fl, /DCT, /CCF, /DP).
  f.push_back({"imagine inline Flate",
               inline_peste("/W %W /H %H /CS /G /BPC 8 /F /Fl",
                            [](const Poza& p) { return zlib(p.pixeli); }),
               1000, 1400, 200, 0});
  f.push_back({"imagine inline DCT",
               inline_peste("/W %W /H %H /CS /G /BPC 8 /F /DCT",
                            [](const Poza& p) { return jpeg_gri(p, 85); }),
               1000, 1400, 200, 0});
  f.push_back({"imagine inline CCITT",
               inline_peste("/W %W /H %H /CS /G /BPC 1 /F /CCF /DP << /K -1 /Columns %W >>",
                            [](const Poza& p) { return g4(p); }),
               1000, 1400, 200, 0});
  f.push_back({"resurse moștenite din arbore",
               [](PdfBrut& pdf, const Desen& d) {
                 return o_imagine(pdf, d, imagine_gri(d.poza, "/Filter /FlateDecode"),
                                  zlib(d.poza.pixeli));
               },
               1000, 1400, 200, 0, true});
  // /K 0 is pure one-dimensional Group 3, matched by libtiff's coder with no Group 3 options.
  f.push_back({"Group 3 unidimensional (K 0)",
               [](PdfBrut& pdf, const Desen& d) {
                 return o_imagine(pdf, d, imagine_fax(d.poza, "/K 0"),
                                  fax_libtiff(d.poza, COMPRESSION_CCITTFAX3, 0));
               },
               1700, 2200, 200, 0});
  // /K 4 allows two-dimensional lines. EndOfLine and EncodedByteAlign match libtiff's 2D coding
  // with fill bits before each end of line.
  f.push_back(
      {"Group 3 bidimensional (K 4), aliniat",
       [](PdfBrut& pdf, const Desen& d) {
         return o_imagine(
             pdf, d, imagine_fax(d.poza, "/K 4 /EndOfLine true /EncodedByteAlign true"),
             fax_libtiff(d.poza, COMPRESSION_CCITTFAX3, GROUP3OPT_2DENCODING | GROUP3OPT_FILLBITS));
       },
       1700, 2200, 200, 0});
  // With /ImageMask, samples of 0 paint in the fill colour. biti writes black as 0, so "0 g"
  // paints the code black.
  f.push_back({"mască fără BitsPerComponent",
               [](PdfBrut& pdf, const Desen& d) {
                 return o_imagine(pdf, d,
                                  fmt::format("/Type /XObject /Subtype /Image /Width {} /Height {} "
                                              "/ImageMask true /Filter /FlateDecode",
                                              d.poza.latime, d.poza.inaltime),
                                  zlib(biti(d.poza)), "0 g\n");
               },
               1700, 2200, 200, 0});
  return f;
}

}  // namespace

bool are_unealta(const std::string& unealta) {
  // POSIX `command -v` succeeds only when the name resolves, for example on PATH.
  return ruleaza(fmt::format("command -v '{}'", unealta));
}

// k starts the first layout at 101 so each stack gets its own id. Both texts share that k, as
// pages 1 and 2 of 2; page 1 is drawn as QR and page 2 as Data Matrix.
std::vector<TeancForma> teancurile_formelor(std::vector<std::string>& lipsa) {
  std::vector<TeancForma> teancuri;
  auto coduri = [](std::uint32_t k) {
    return std::vector<std::string>{cod("CERE", k, 1, 2), cod("CERE", k, 2, 2)};
  };
  std::uint32_t k = 100;
  for (const Fel& f : felurile()) {
    const auto texte = coduri(++k);
    const std::vector<Poza> poze{poza_cu_cod(f, texte[0], Simbol::QR),
                                 poza_cu_cod(f, texte[1], Simbol::DataMatrix)};
    teancuri.push_back({f.nume, teanc_din(f, poze), texte});
  }

  // A plain 1700x2200 layout at 200 dpi with the code in the corner; its pagina is set per tool
  // below.
  const Fel plin{"", {}, 1700, 2200, 200, 0};
  {
    const auto texte = coduri(++k);
    const std::vector<Poza> poze{poza_cu_cod(plin, texte[0], Simbol::QR),
                                 poza_cu_cod(plin, texte[1], Simbol::DataMatrix)};
    if (!are_unealta("gs")) {
      lipsa.push_back("gs (ghostscript)");
    } else {
      // g4 is indexed by the page number in d.pagina. The callback captures it by reference and is
      // used only inside teanc_din, while g4 is still alive.
      std::vector<Octeti> g4;
      for (const auto& p : poze)
        if (auto o = g4_ghostscript(p)) g4.push_back(std::move(*o));
      // A present tool that fails to encode is an error, unlike a missing tool, which is only
      // noted in lipsa.
      if (g4.size() != poze.size()) throw std::runtime_error("gs a eșuat");
      Fel f = plin;
      f.pagina = [&](PdfBrut& pdf, const Desen& d) {
        return o_imagine(pdf, d, imagine_fax(d.poza, "/K -1 /EncodedByteAlign true"), g4[d.pagina]);
      };
      teancuri.push_back({"Group 4 aliniat la octet (Ghostscript)", teanc_din(f, poze), texte});
    }
  }
  {
    const auto texte = coduri(++k);
    const std::vector<Poza> poze{poza_cu_cod(plin, texte[0], Simbol::QR),
                                 poza_cu_cod(plin, texte[1], Simbol::DataMatrix)};
    // convert is checked at the fixed path that jpx_img2pdf runs.
    if (!are_unealta("img2pdf") || !fs::exists("/usr/bin/convert")) {
      lipsa.push_back("img2pdf / convert (imagemagick)");
    } else {
      auto o = jpx_img2pdf(poze, plin.dpi);
      if (!o) throw std::runtime_error("img2pdf a eșuat");
      teancuri.push_back({"JPEG 2000 (img2pdf)", std::move(*o), texte});
    }
  }
  return teancuri;
}

}  // namespace ziri::teanc::test
