/*
 * Builds the fixtures that the reader tests feed in. It draws QR or Data Matrix codes on grey
 * pictures, encodes the pixels by hand or through zlib, libjpeg-turbo and libtiff into the forms
 * that PDF image filters take, and writes PDFs with qpdf. A Poza holds one 8-bit grey sample per
 * pixel, row by row, with 255 as white. imagine turns a Poza into an ImagineTest carrying data,
 * filter, parameters and colour space, pdf wraps lists of these into pages, and cod builds the
 * code text whose number k the tests compare later.
 */
#include "comun.h"

#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>
#include <fmt/format.h>
#include <tiffio.h>
#include <turbojpeg.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>
#include <stdexcept>
#include <utility>

namespace ziri::teanc::test {

namespace {

// A margin of 0 leaves the quiet zone to deseneaza_cod. Asking for size 1x1 returns the matrix at
// one cell per module, and callers scale it by modul themselves.
ZXing::BitMatrix matrice(const std::string& text, Simbol s) {
  ZXing::MultiFormatWriter w(s == Simbol::QR ? ZXing::BarcodeFormat::QRCode
                                             : ZXing::BarcodeFormat::DataMatrix);
  w.setMargin(0);
  return w.encode(text, 1, 1);
}

// Width of the white border painted around each symbol, in modules.
constexpr std::uint32_t kLinisteModule = 4;

Octeti jpeg(const Octeti& surse, std::uint32_t w, std::uint32_t h, int format, int esantionare,
            int calitate) {
  tjhandle t = tjInitCompress();
  unsigned char* iesire = nullptr;
  unsigned long marime = 0;
  // A pitch of 0 means rows are packed at width bytes times pixel size. tjCompress2 allocates the
  // output, so it is copied and then released with tjFree.
  int r = tjCompress2(t, surse.data(), static_cast<int>(w), 0, static_cast<int>(h), format, &iesire,
                      &marime, esantionare, calitate, 0);
  tjDestroy(t);
  if (r != 0) throw std::runtime_error("tjCompress2");
  Octeti o(iesire, iesire + marime);
  tjFree(iesire);
  return o;
}

}  // namespace

Poza poza_alba(std::uint32_t latime, std::uint32_t inaltime) {
  // The product is taken in size_t so large sides do not overflow 32 bits.
  return {latime, inaltime, Octeti(std::size_t(latime) * inaltime, 255)};
}

std::uint32_t latura_cod(const std::string& text, Simbol s, std::uint32_t modul) {
  return static_cast<std::uint32_t>(matrice(text, s).width()) * modul;
}

void deseneaza_cod(Poza& p, const std::string& text, Simbol s, std::uint32_t x, std::uint32_t y,
                   std::uint32_t modul) {
  auto m = matrice(text, s);
  // The quiet zone in pixels; with modul 4 it is 16 pixels on each side.
  const std::int64_t liniste = kLinisteModule * modul;
  // Pixels outside the picture are dropped, so a symbol placed near an edge is clipped rather than
  // written out of bounds.
  auto pune = [&](std::int64_t px, std::int64_t py, std::uint8_t v) {
    if (px >= 0 && py >= 0 && px < p.latime && py < p.inaltime)
      p.pixeli[std::size_t(py) * p.latime + std::size_t(px)] = v;
  };
  const std::int64_t lw = m.width() * std::int64_t(modul), lh = m.height() * std::int64_t(modul);
  // The loops start at -liniste so the white quiet zone is painted too. Only pixels inside the
  // matrix can be black, and each one reads the module at (px/modul, py/modul).
  for (std::int64_t py = -liniste; py < lh + liniste; ++py)
    for (std::int64_t px = -liniste; px < lw + liniste; ++px) {
      bool negru = px >= 0 && py >= 0 && px < lw && py < lh && m.get(px / modul, py / modul);
      pune(x + px, y + py, negru ? 0 : 255);
    }
}

void deseneaza_cod_la(Poza& p, const std::string& text, Simbol s, Colt colt, std::uint32_t modul,
                      std::uint32_t margine) {
  auto m = matrice(text, s);
  // The margin is measured to the symbol itself, not to its quiet zone. For example, a 700x1000
  // picture, a 25-module matrix at modul 4 (100 pixels) and margin 20 at JosDreapta give x=580,
  // y=880, and the 16-pixel quiet zone still fits inside the margin.
  std::uint32_t lw = m.width() * modul, lh = m.height() * modul;
  std::uint32_t x = 0, y = 0;
  switch (colt) {
    case Colt::JosDreapta:
      x = p.latime - margine - lw;
      y = p.inaltime - margine - lh;
      break;
    case Colt::SusStanga:
      x = margine;
      y = margine;
      break;
    case Colt::SusDreapta:
      x = p.latime - margine - lw;
      y = margine;
      break;
    case Colt::JosStanga:
      x = margine;
      y = p.inaltime - margine - lh;
      break;
    case Colt::Centru:
      x = (p.latime - lw) / 2;
      y = (p.inaltime - lh) / 2;
      break;
  }
  deseneaza_cod(p, text, s, x, y, modul);
}

void inverseaza(Poza& p) {
  // Turns black into white and white into black for every sample, giving a light-on-dark picture.
  for (auto& v : p.pixeli) v = static_cast<std::uint8_t>(255 - v);
}

Octeti zlib(const Octeti& date, int nivel) {
  // compressBound gives a worst-case buffer. compress2 writes the real length back into marime,
  // and the buffer is shrunk to that.
  uLongf marime = compressBound(date.size());
  Octeti o(marime);
  if (compress2(o.data(), &marime, date.data(), date.size(), nivel) != Z_OK)
    throw std::runtime_error("compress2");
  o.resize(marime);
  return o;
}

// Applies PDF Predictor 15 (PNG) encoding. Each row starts with a type byte that cycles 0 to 4 by
// row number (row 7 uses type 2), so all five PNG filter types are exercised.
Octeti png_predictor(const Octeti& mostre, std::uint32_t latime, std::uint32_t componente) {
  const std::size_t rand = std::size_t{latime} * componente;
  Octeti o;
  for (std::size_t y = 0; y * rand < mostre.size(); ++y) {
    const std::uint8_t tip = static_cast<std::uint8_t>(y % 5);
    o.push_back(tip);
    const std::uint8_t* r = mostre.data() + y * rand;
    const std::uint8_t* sus = y > 0 ? r - rand : nullptr;
    for (std::size_t i = 0; i < rand; ++i) {
      // a is the same component one pixel to the left, b is the sample above, and c is the sample
      // above-left. Each is 0 past the left edge or on the first row.
      const int a = i >= componente ? r[i - componente] : 0;
      const int b = sus ? sus[i] : 0;
      const int c = sus && i >= componente ? sus[i - componente] : 0;
      int predictie = 0;
      switch (tip) {
        case 1:
          predictie = a;
          break;
        case 2:
          predictie = b;
          break;
        case 3:
          predictie = (a + b) / 2;
          break;
        case 4: {
          const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
          // Paeth chooses whichever neighbour is nearest to a+b-c, breaking ties in the order a,
          // b, c.
          predictie = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
          break;
        }
      }
      // The stored byte is the sample minus the prediction, modulo 256.
      o.push_back(static_cast<std::uint8_t>(r[i] - predictie));
    }
  }
  return o;
}

Octeti tiff_predictor(const Octeti& mostre, std::uint32_t latime, std::uint32_t componente) {
  // Applies Predictor 2 (TIFF) horizontal differencing. The first pixel of each row is kept, and
  // every other byte becomes itself minus the original sample one pixel to the left. For example,
  // a grey row 10,12,12 becomes 10,2,0.
  const std::size_t rand = std::size_t{latime} * componente;
  Octeti o(mostre);
  for (std::size_t i = 0; i < o.size(); ++i)
    if (i % rand >= componente)
      o[i] = static_cast<std::uint8_t>(mostre[i] - mostre[i - componente]);
  return o;
}

// Produces LZW with every code 9 bits wide. It starts with the clear code 256, ends with the end
// code 257, and assigns new codes from 258. Codes are packed most significant bit first. Bits
// shifted past the top of the accumulator have already been written out, because only the low biti
// bits are still pending.
Octeti lzw(const Octeti& date) {
  Octeti o;
  std::uint32_t acumulator = 0;
  int biti = 0;
  const auto scrie_cod = [&](std::uint32_t cod) {
    acumulator = (acumulator << 9) | cod;
    biti += 9;
    while (biti >= 8) {
      o.push_back(static_cast<std::uint8_t>(acumulator >> (biti - 8)));
      biti -= 8;
    }
  };
  std::map<std::pair<std::uint32_t, std::uint8_t>, std::uint32_t> tabel;
  std::uint32_t urmator = 258;
  scrie_cod(256);
  std::optional<std::uint32_t> sir;
  for (std::uint8_t c : date) {
    if (!sir) {
      sir = c;
      continue;
    }
    // Greedy longest match: the current string keeps growing while the pair (string code, next
    // byte) is already in the table.
    if (auto it = tabel.find({*sir, c}); it != tabel.end()) {
      sir = it->second;
      continue;
    }
    scrie_cod(*sir);
    tabel[{*sir, c}] = urmator++;
    sir = c;
    // The table is cleared at 500 so the codes never reach 512, which would need 10 bits.
    if (urmator == 500) {
      scrie_cod(256);
      tabel.clear();
      urmator = 258;
    }
  }
  if (sir) scrie_cod(*sir);
  scrie_cod(257);
  // The last partial byte is padded with zero bits at its low end.
  if (biti > 0) o.push_back(static_cast<std::uint8_t>(acumulator << (8 - biti)));
  return o;
}

// Produces RunLength encoding. A run of 2 to 128 equal bytes becomes the byte 257-length (5 equal
// bytes give 252) followed by the value. A literal of up to 128 bytes becomes its length minus one
// followed by the bytes. Byte 128 ends the data.
Octeti run_length(const Octeti& date) {
  Octeti o;
  std::size_t i = 0;
  while (i < date.size()) {
    std::size_t la = i + 1;
    while (la < date.size() && la - i < 128 && date[la] == date[i]) ++la;
    if (la - i >= 2) {
      o.push_back(static_cast<std::uint8_t>(257 - (la - i)));
      o.push_back(date[i]);
      i = la;
      continue;
    }
    la = i + 1;
    // A literal stops just before two equal bytes, so those can start a run instead.
    while (la < date.size() && la - i < 128 && !(la + 1 < date.size() && date[la] == date[la + 1]))
      ++la;
    o.push_back(static_cast<std::uint8_t>(la - i - 1));
    o.insert(o.end(), date.begin() + static_cast<std::ptrdiff_t>(i),
             date.begin() + static_cast<std::ptrdiff_t>(la));
    i = la;
  }
  o.push_back(128);
  return o;
}

// Writes two upper-case hex digits per byte and a newline after every 32 input bytes, and ends
// with the '>' marker.
Octeti ascii_hex(const Octeti& date) {
  static constexpr char kCifre[] = "0123456789ABCDEF";
  Octeti o;
  for (std::size_t i = 0; i < date.size(); ++i) {
    o.push_back(static_cast<std::uint8_t>(kCifre[date[i] >> 4]));
    o.push_back(static_cast<std::uint8_t>(kCifre[date[i] & 15]));
    if (i % 32 == 31) o.push_back('\n');
  }
  o.push_back('>');
  return o;
}

Octeti ascii85(const Octeti& date) {
  Octeti o;
  // Reads each group of four bytes as a big-endian number and writes five base-85 digits starting
  // from '!'. A short final group of n bytes is padded with zeros, and only n+1 digits are kept.
  for (std::size_t i = 0; i < date.size(); i += 4) {
    const std::size_t n = std::min<std::size_t>(4, date.size() - i);
    std::uint32_t v = 0;
    for (std::size_t j = 0; j < 4; ++j) v = (v << 8) | (j < n ? date[i + j] : 0);
    // A full group of four zero bytes is written as the single letter 'z'.
    if (n == 4 && v == 0) {
      o.push_back('z');
      continue;
    }
    char grup[5];
    for (int j = 4; j >= 0; --j) {
      grup[j] = static_cast<char>('!' + v % 85);
      v /= 85;
    }
    o.insert(o.end(), grup, grup + n + 1);
    // A newline follows every 32nd group, and the data ends with "~>".
    if (i % 128 == 124) o.push_back('\n');
  }
  o.push_back('~');
  o.push_back('>');
  return o;
}

Octeti jpeg_gri(const Poza& p, int calitate) {
  return jpeg(p.pixeli, p.latime, p.inaltime, TJPF_GRAY, TJSAMP_GRAY, calitate);
}

Octeti jpeg_rgb(const Poza& p, int calitate) {
  // The grey value is copied into R, G and B, and the JPEG uses 4:2:0 chroma subsampling.
  Octeti rgb(p.pixeli.size() * 3);
  for (std::size_t i = 0; i < p.pixeli.size(); ++i)
    rgb[3 * i] = rgb[3 * i + 1] = rgb[3 * i + 2] = p.pixeli[i];
  return jpeg(rgb, p.latime, p.inaltime, TJPF_RGB, TJSAMP_420, calitate);
}

Octeti jpeg_cmyk(const Poza& p, int calitate) {
  // Only the K channel carries ink, 255 minus the grey value; C, M and Y stay 0.
  Octeti cmyk(p.pixeli.size() * 4, 0);
  for (std::size_t i = 0; i < p.pixeli.size(); ++i)
    cmyk[4 * i + 3] = static_cast<std::uint8_t>(255 - p.pixeli[i]);
  return jpeg(cmyk, p.latime, p.inaltime, TJPF_CMYK, TJSAMP_444, calitate);
}

Octeti biti(const Poza& p, std::uint8_t prag) {
  // Builds a 1-bit picture. Rows are padded to whole bytes (width 700 gives 88 bytes) and bits are
  // stored most significant bit first. A bit is set where the sample is at least prag, so 1 means
  // light.
  const std::size_t rand = (std::size_t(p.latime) + 7) / 8;
  Octeti o(rand * p.inaltime, 0);
  for (std::uint32_t y = 0; y < p.inaltime; ++y)
    for (std::uint32_t x = 0; x < p.latime; ++x)
      if (p.pixeli[std::size_t(y) * p.latime + x] >= prag)
        o[y * rand + x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
  return o;
}

Octeti g4(const Poza& p, std::uint8_t prag) {
  return fax_libtiff(p, COMPRESSION_CCITTFAX4, 0, prag);
}

Octeti fax_libtiff(const Poza& p, int compresie, std::uint32_t optiuni_g3, std::uint8_t prag) {
  // libtiff writes to a file, so a unique temporary name comes from mkstemp. The descriptor is
  // closed and the file is reopened through TIFFOpen.
  auto sablon = (std::filesystem::temp_directory_path() / "teanc-g4-XXXXXX").string();
  int fd = mkstemp(sablon.data());
  if (fd < 0) throw std::runtime_error("mkstemp");
  close(fd);
  TIFFSetWarningHandler(nullptr);
  TIFF* t = TIFFOpen(sablon.c_str(), "w");
  if (!t) throw std::runtime_error("TIFFOpen");
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, p.latime);
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, p.inaltime);
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 1);
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
  TIFFSetField(t, TIFFTAG_COMPRESSION, compresie);
  if (compresie == COMPRESSION_CCITTFAX3) TIFFSetField(t, TIFFTAG_GROUP3OPTIONS, optiuni_g3);
  // MINISWHITE makes a 0 bit white, so bits are set for pixels darker than prag.
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
  TIFFSetField(t, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB);
  // With a single strip holding every row, raw strip 0 read back below is the bare CCITT stream
  // without TIFF framing, which is the form a /CCITTFaxDecode stream holds.
  TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, p.inaltime);
  // In the coder's terms a 1 bit is black.
  const std::size_t rand = (std::size_t(p.latime) + 7) / 8;
  Octeti linie(rand);
  for (std::uint32_t y = 0; y < p.inaltime; ++y) {
    std::fill(linie.begin(), linie.end(), 0);
    for (std::uint32_t x = 0; x < p.latime; ++x)
      if (p.pixeli[std::size_t(y) * p.latime + x] < prag)
        linie[x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
    TIFFWriteScanline(t, linie.data(), y, 0);
  }
  TIFFClose(t);
  t = TIFFOpen(sablon.c_str(), "r");
  if (!t) throw std::runtime_error("TIFFOpen r");
  auto marime = TIFFRawStripSize(t, 0);
  Octeti o(static_cast<std::size_t>(marime));
  auto citit = TIFFReadRawStrip(t, 0, o.data(), marime);
  TIFFClose(t);
  std::filesystem::remove(sablon);
  if (citit < 0) throw std::runtime_error("TIFFReadRawStrip");
  o.resize(static_cast<std::size_t>(citit));
  return o;
}

Octeti pdf(const std::vector<PaginaTest>& pagini) {
  // Each image becomes the XObject /ImN, drawn by the content stream across the whole 595x842
  // page, so several images on one page overlap. Empty filter or parameter text becomes null,
  // meaning no filter. /BitsPerComponent and /ColorSpace are written only when set, and /Rotate
  // only when nonzero.
  QPDF q;
  q.emptyPDF();
  QPDFPageDocumentHelper doc(q);
  for (const auto& pg : pagini) {
    auto xobjecte = QPDFObjectHandle::newDictionary();
    std::string continut;
    for (std::size_t i = 0; i < pg.imagini.size(); ++i) {
      const auto& im = pg.imagini[i];
      auto s = QPDFObjectHandle::newStream(&q);
      s.replaceStreamData(
          std::string(im.date.begin(), im.date.end()),
          im.filtru.empty() ? QPDFObjectHandle::newNull() : QPDFObjectHandle::parse(&q, im.filtru),
          im.parametri.empty() ? QPDFObjectHandle::newNull()
                               : QPDFObjectHandle::parse(&q, im.parametri));
      auto d = s.getDict();
      d.replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
      d.replaceKey("/Subtype", QPDFObjectHandle::newName("/Image"));
      d.replaceKey("/Width", QPDFObjectHandle::newInteger(im.latime));
      d.replaceKey("/Height", QPDFObjectHandle::newInteger(im.inaltime));
      if (im.biti) d.replaceKey("/BitsPerComponent", QPDFObjectHandle::newInteger(*im.biti));
      if (!im.spatiu.empty()) d.replaceKey("/ColorSpace", QPDFObjectHandle::parse(&q, im.spatiu));
      auto nume = fmt::format("/Im{}", i);
      xobjecte.replaceKey(nume, s);
      continut += fmt::format("q 595 0 0 842 0 0 cm {} Do Q\n", nume);
    }
    auto resurse = QPDFObjectHandle::newDictionary();
    resurse.replaceKey("/XObject", xobjecte);
    auto pagina = QPDFObjectHandle::parse(&q, "<< /Type /Page /MediaBox [0 0 595 842] >>");
    pagina.replaceKey("/Resources", resurse);
    pagina.replaceKey("/Contents", QPDFObjectHandle::newStream(&q, continut));
    if (pg.rotire) pagina.replaceKey("/Rotate", QPDFObjectHandle::newInteger(pg.rotire));
    // false appends the page at the end, so page order follows the vector.
    doc.addPage(QPDFPageObjectHelper(q.makeIndirectObject(pagina)), false);
  }
  return scrie(q);
}

Octeti scrie(QPDF& q) {
  QPDFWriter w(q);
  w.setOutputMemory();
  // With no decoding and no recompression, streams keep the bytes and filters set here. Also,
  // because nothing is compressed, the tests can find and edit text such as "/Width 61000" or "1 0
  // obj" in the output.
  w.setDecodeLevel(qpdf_dl_none);
  w.setCompressStreams(false);
  w.write();
  auto b = w.getBufferSharedPointer();
  return Octeti(b->getBuffer(), b->getBuffer() + b->getSize());
}

ImagineTest imagine(const Poza& p, Forma f) {
  // Brut is raw 8-bit grey with no filter. G4 is a 1-bit image whose /K -1 parameter selects pure
  // Group 4 coding, with /Columns and /Rows giving the size. The grey forms leave the colour space
  // unset.
  ImagineTest im;
  im.latime = p.latime;
  im.inaltime = p.inaltime;
  switch (f) {
    case Forma::Brut:
      im.date = p.pixeli;
      break;
    case Forma::Flate:
      im.filtru = "/FlateDecode";
      im.date = zlib(p.pixeli);
      break;
    case Forma::JpegGri:
      im.filtru = "/DCTDecode";
      im.date = jpeg_gri(p);
      break;
    case Forma::JpegRgb:
      im.filtru = "/DCTDecode";
      im.spatiu = "/DeviceRGB";
      im.date = jpeg_rgb(p);
      break;
    case Forma::JpegCmyk:
      im.filtru = "/DCTDecode";
      im.spatiu = "/DeviceCMYK";
      im.date = jpeg_cmyk(p);
      break;
    case Forma::G4:
      im.biti = 1;
      im.filtru = "/CCITTFaxDecode";
      im.parametri = fmt::format("<< /K -1 /Columns {} /Rows {} >>", p.latime, p.inaltime);
      im.date = g4(p);
      break;
  }
  return im;
}

PaginaTest pagina_cu_cod(std::uint32_t k, std::uint32_t n, std::uint32_t N, Forma f, Colt colt,
                         Simbol s, std::uint32_t w, std::uint32_t h) {
  auto p = poza_alba(w, h);
  // Every fixture code has type CERE, modul 4 and margin 20.
  deseneaza_cod_la(p, cod("CERE", k, n, N), s, colt, 4, 20);
  return PaginaTest{{imagine(p, f)}};
}

std::vector<PaginaTest> paginile_matricei(std::vector<std::string>& descrieri) {
  // Two symbols times six forms times five corners give 60 pages. k runs from 1 to 60 in page
  // order, so page i carries k=i and descrieri[i-1] describes it.
  const std::vector<Forma> forme{Forma::Brut,    Forma::Flate,    Forma::JpegGri,
                                 Forma::JpegRgb, Forma::JpegCmyk, Forma::G4};
  const std::vector<Colt> colturi{Colt::JosDreapta, Colt::SusStanga, Colt::SusDreapta,
                                  Colt::JosStanga, Colt::Centru};
  std::vector<PaginaTest> pagini;
  std::uint32_t k = 0;
  for (auto s : {Simbol::QR, Simbol::DataMatrix})
    for (auto f : forme)
      for (auto c : colturi) {
        ++k;
        pagini.push_back(pagina_cu_cod(k, 1, 1, f, c, s));
        descrieri.push_back(fmt::format("simbol {} forma {} colt {}", int(s), int(f), int(c)));
      }
  return pagini;
}

// A fixed 8-hex-digit prefix plus k as 16 lower-case hex digits gives a 24-digit id; for k=9 the
// tail is "0000000000000009".
std::string id_din(std::uint32_t k) { return fmt::format("65a1f0c2{:016x}", k); }

std::string cod(const std::string& tip, std::uint32_t k, std::uint32_t n, std::uint32_t N) {
  return fmt::format("ZV1-{}-{}-{}-{}", tip, id_din(k), n, N);
}

}  // namespace ziri::teanc::test

namespace ziri::teanc {
// gtest finds these overloads through argument-dependent lookup in ziri::teanc, so failed
// comparisons print codes as type-id-page/total.
void PrintTo(const CodPagina& c, std::ostream* o) {
  *o << c.tip << "-" << c.id << "-" << c.pagina << "/" << c.total;
}
void PrintTo(const PaginaTeanc& p, std::ostream* o) {
  *o << "pagina " << p.numar_pagina << ": ";
  if (p.cod_gasit)
    PrintTo(*p.cod_gasit, o);
  else
    *o << "fără cod";
}
}  // namespace ziri::teanc
