#include "teanc/imagini.h"

#include <jpeglib.h>
#include <qpdf/QPDFObjectHandle.hh>
#include <zlib.h>

#include <algorithm>
#include <csetjmp>
#include <limits>
#include <new>

#include "teanc/cautare_cod.h"
#include "teanc/g4.h"

namespace ziri::teanc {

namespace {

constexpr std::uint32_t kLaturaMinima = 60;

std::string nume(QPDFObjectHandle o) {
  std::string n = o.getName();
  if (!n.empty() && n.front() == '/') n.erase(0, 1);
  return n;
}

std::int64_t arie(const ImaginePagina& im) {
  std::int64_t a = 0;
  if (__builtin_mul_overflow(im.latime, im.inaltime, &a))
    return (im.latime < 0) != (im.inaltime < 0) ? std::numeric_limits<std::int64_t>::min()
                                                 : std::numeric_limits<std::int64_t>::max();
  return a;
}

// /K of the Group 4 parameters: /DecodeParms, else /DP; a dictionary, or the
// first dictionary of an array. qpdf resolves references as it goes, and one
// that cannot be resolved reads as null.
std::optional<std::int64_t> k_ccitt(QPDFObjectHandle dictionar) {
  QPDFObjectHandle p = dictionar.hasKey("/DecodeParms") ? dictionar.getKey("/DecodeParms")
                                                         : dictionar.getKey("/DP");
  if (p.isArray()) {
    QPDFObjectHandle gasit = QPDFObjectHandle::newNull();
    for (auto e : p.aitems())
      if (e.isDictionary()) {
        gasit = e;
        break;
      }
    p = gasit;
  }
  if (!p.isDictionary()) return std::nullopt;
  QPDFObjectHandle k = p.getKey("/K");
  if (!k.isInteger()) return std::nullopt;
  return k.getIntValue();
}

// Fields of one image stream; nothing when the entry breaks the listing rules.
std::optional<ImaginePagina> citeste_imaginea(QPDFObjectHandle flux, FluxuriCitite& citite) {
  QPDFObjectHandle d = flux.getDict();
  ImaginePagina im;
  QPDFObjectHandle latime = d.getKey("/Width"), inaltime = d.getKey("/Height");
  if (!latime.isInteger() || !inaltime.isInteger()) return std::nullopt;
  im.latime = latime.getIntValue();
  im.inaltime = inaltime.getIntValue();

  if (d.hasKey("/BitsPerComponent")) {
    QPDFObjectHandle b = d.getKey("/BitsPerComponent");
    if (!b.isInteger()) return std::nullopt;
    im.biti_componenta = b.getIntValue();
  }

  QPDFObjectHandle cs = d.getKey("/ColorSpace");
  if (cs.isName()) {
    im.spatiu_culoare = nume(cs);
  } else if (cs.isArray() && cs.getArrayNItems() > 0) {
    QPDFObjectHandle primul = cs.getArrayItem(0);
    if (!primul.isName()) return std::nullopt;
    im.spatiu_culoare = nume(primul);
  }  // an empty array, like any other value, gives no colour space

  QPDFObjectHandle f = d.getKey("/Filter");
  if (f.isName()) {
    im.filtre.push_back(nume(f));
  } else if (f.isArray()) {
    for (auto e : f.aitems()) {
      if (!e.isName()) return std::nullopt;
      im.filtre.push_back(nume(e));
    }
  }

  im.k_ccitt = k_ccitt(d);

  // Bytes only for images that will be tried.
  if (dimensiune(im.latime) >= kLaturaMinima && dimensiune(im.inaltime) >= kLaturaMinima) {
    const QPDFObjGen og = flux.getObjGen();
    auto& date = citite[og];
    if (!date) {
      try {
        const auto b = flux.getRawStreamData();
        date = std::make_shared<const std::string>(reinterpret_cast<const char*>(b->getBuffer()),
                                                   b->getSize());
      } catch (const std::bad_alloc&) {
        throw;
      } catch (const std::exception&) {
        // Unreadable stream data: the image decodes to nothing and is passed over.
        date = std::make_shared<const std::string>();
      }
    }
    im.date_flux = date;
  } else {
    im.date_flux = std::make_shared<const std::string>();
  }
  return im;
}

// Components of 8-bit samples, by a substring of the colour-space name.
std::size_t componente(const std::optional<std::string>& spatiu) {
  if (spatiu && spatiu->find("RGB") != std::string::npos) return 3;
  if (spatiu && spatiu->find("CMYK") != std::string::npos) return 4;
  return 1;
}

// Bytes of samples `in_gri` reads; nothing for a depth it refuses or a
// picture above the pixel cap.
std::optional<std::size_t> octeti_necesari(std::uint32_t latime, std::uint32_t inaltime,
                                           std::int64_t biti,
                                           const std::optional<std::string>& spatiu) {
  const std::uint64_t n = std::uint64_t{latime} * inaltime;
  if (n > kPixeliMaxim) return std::nullopt;
  if (biti == 1) return std::size_t{(latime + 7ull) / 8} * inaltime;
  if (biti != 8) return std::nullopt;
  return n * componente(spatiu);
}

std::span<const std::uint8_t> octeti(const std::shared_ptr<const std::string>& s) {
  if (!s) return {};
  return {reinterpret_cast<const std::uint8_t*>(s->data()), s->size()};
}

std::optional<std::vector<std::uint8_t>> din_g4(const ImaginePagina& im, std::uint32_t latime,
                                                std::uint32_t inaltime) {
  if (!im.k_ccitt || *im.k_ccitt >= 0) return std::nullopt;
  const std::uint64_t n = std::uint64_t{latime} * inaltime;
  if (n > kPixeliMaxim) return std::nullopt;
  std::vector<std::uint8_t> poza;
  poza.reserve(n);
  if (!decodeaza_g4(octeti(im.date_flux), latime, inaltime, poza)) return std::nullopt;
  poza.resize(n, 255);
  return poza;
}

// libjpeg reports fatal errors through a callback that must not return.
struct ErorileJpeg {
  jpeg_error_mgr mgr;
  std::jmp_buf salt;
};

[[noreturn]] void la_eroare_jpeg(j_common_ptr c) {
  std::longjmp(reinterpret_cast<ErorileJpeg*>(c->err)->salt, 1);
}
void fara_mesaj(j_common_ptr) {}

// Between setjmp and longjmp only C frames of libjpeg run, and nothing here
// with a destructor is created after the setjmp.
bool decodeaza_jpeg_in(std::span<const std::uint8_t> date, jpeg_decompress_struct& d,
                       ErorileJpeg& erori, PozaGri& poza, std::vector<std::uint8_t>& linie) {
  if (setjmp(erori.salt)) return false;
  jpeg_mem_src(&d, date.data(), static_cast<unsigned long>(date.size()));
  jpeg_read_header(&d, TRUE);
  if (std::uint64_t{d.image_width} * d.image_height > kPixeliMaxim) return false;
  d.mem->max_memory_to_use = static_cast<long>(kMemorieJpeg);
  // libjpeg has no CMYK-to-grey conversion; K alone carries the grey, as for
  // raw four-component samples (an Adobe-inverted file comes out inverted
  // and is read by the inverted pass of the code search).
  const bool cmyk = d.jpeg_color_space == JCS_CMYK || d.jpeg_color_space == JCS_YCCK;
  d.out_color_space = cmyk ? JCS_CMYK : JCS_GRAYSCALE;
  jpeg_start_decompress(&d);
  poza.latime = d.output_width;
  poza.inaltime = d.output_height;
  poza.pixeli.resize(std::size_t{poza.latime} * poza.inaltime);
  if (cmyk) linie.resize(std::size_t{poza.latime} * 4);
  while (d.output_scanline < d.output_height) {
    std::uint8_t* rand = poza.pixeli.data() + std::size_t{d.output_scanline} * poza.latime;
    JSAMPROW r = cmyk ? linie.data() : rand;
    if (jpeg_read_scanlines(&d, &r, 1) != 1) return false;
    if (cmyk)
      for (std::uint32_t x = 0; x < poza.latime; ++x)
        rand[x] = static_cast<std::uint8_t>(255 - linie[4 * x + 3]);
  }
  return true;
}

}  // namespace

std::uint32_t dimensiune(std::int64_t valoare) {
  return valoare < 0 ? 0 : static_cast<std::uint32_t>(static_cast<std::uint64_t>(valoare));
}

std::optional<std::vector<ImaginePagina>> imaginile_paginii(QPDF& document, QPDFObjGen pagina,
                                                            FluxuriCitite& citite) {
  try {
    QPDFObjectHandle p = document.getObject(pagina);
    if (!p.isDictionary()) return std::nullopt;
    QPDFObjectHandle resurse = p.getKey("/Resources");
    if (!resurse.isDictionary()) return std::nullopt;
    QPDFObjectHandle xobiecte = resurse.getKey("/XObject");
    if (!xobiecte.isDictionary()) return std::nullopt;
    std::vector<ImaginePagina> imagini;
    // qpdf keeps dictionary keys sorted: entries come in name order.
    for (auto [cheie, valoare] : xobiecte.ditems()) {
      if (!valoare.isIndirect() || !valoare.isStream()) return std::nullopt;
      QPDFObjectHandle subtip = valoare.getDict().getKey("/Subtype");
      if (!subtip.isName()) return std::nullopt;
      if (subtip.getName() != "/Image") continue;
      auto im = citeste_imaginea(valoare, citite);
      if (!im) return std::nullopt;
      imagini.push_back(std::move(*im));
    }
    return imagini;
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::vector<ImaginePagina> imagini_utile(std::span<const ImaginePagina> imagini) {
  std::vector<ImaginePagina> utile;
  for (const auto& im : imagini)
    if (dimensiune(im.latime) >= kLaturaMinima && dimensiune(im.inaltime) >= kLaturaMinima)
      utile.push_back(im);
  return utile;
}

std::optional<std::vector<std::uint8_t>> in_gri(std::span<const std::uint8_t> mostre,
                                                std::uint32_t latime, std::uint32_t inaltime,
                                                std::int64_t biti_componenta,
                                                const std::optional<std::string>& spatiu_culoare) {
  const auto necesar = octeti_necesari(latime, inaltime, biti_componenta, spatiu_culoare);
  if (!necesar || mostre.size() < *necesar) return std::nullopt;
  const std::size_t n = std::size_t{latime} * inaltime;
  std::vector<std::uint8_t> poza(n);
  const std::uint8_t* s = mostre.data();
  if (biti_componenta == 1) {
    const std::size_t rand = (std::size_t{latime} + 7) / 8;
    for (std::uint32_t y = 0; y < inaltime; ++y) {
      const std::uint8_t* r = s + y * rand;
      std::uint8_t* o = poza.data() + std::size_t{y} * latime;
      for (std::uint32_t x = 0; x < latime; ++x) o[x] = (r[x / 8] >> (7 - x % 8)) & 1 ? 255 : 0;
    }
    return poza;
  }
  switch (componente(spatiu_culoare)) {
    case 3:
      for (std::size_t i = 0; i < n; ++i)
        poza[i] = static_cast<std::uint8_t>(
            (299u * s[3 * i] + 587u * s[3 * i + 1] + 114u * s[3 * i + 2]) / 1000);
      break;
    case 4:
      for (std::size_t i = 0; i < n; ++i) poza[i] = static_cast<std::uint8_t>(255 - s[4 * i + 3]);
      break;
    default:
      std::copy_n(s, n, poza.begin());
  }
  return poza;
}

std::optional<std::vector<std::uint8_t>> inflateaza(std::span<const std::uint8_t> date,
                                                    std::size_t pastreaza) {
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return std::nullopt;
  z.next_in = const_cast<Bytef*>(date.data());
  z.avail_in = static_cast<uInt>(std::min<std::size_t>(date.size(), std::numeric_limits<uInt>::max()));
  std::size_t ramas_intrare = date.size() - z.avail_in;
  std::vector<std::uint8_t> rezultat;
  std::uint8_t bucata[1 << 16];
  std::uint64_t total = 0;
  int r = Z_OK;
  try {
    while (r != Z_STREAM_END) {
      if (z.avail_in == 0 && ramas_intrare > 0) {
        z.avail_in = static_cast<uInt>(std::min<std::size_t>(ramas_intrare, std::numeric_limits<uInt>::max()));
        ramas_intrare -= z.avail_in;
      }
      z.next_out = bucata;
      z.avail_out = sizeof bucata;
      r = inflate(&z, Z_NO_FLUSH);
      if (r != Z_OK && r != Z_STREAM_END) break;  // also Z_BUF_ERROR: the data ran out
      const std::size_t produs = sizeof bucata - z.avail_out;
      total += produs;
      if (total > kInflatMaxim) break;
      const std::size_t luat = std::min(pastreaza - rezultat.size(), produs);
      // Grow by doubling, but never reserve past what is kept.
      if (rezultat.size() + luat > rezultat.capacity())
        rezultat.reserve(std::min(pastreaza, std::max(2 * rezultat.capacity(), rezultat.size() + luat)));
      rezultat.insert(rezultat.end(), bucata, bucata + luat);
    }
  } catch (...) {
    inflateEnd(&z);
    throw;
  }
  inflateEnd(&z);
  if (r != Z_STREAM_END) return std::nullopt;
  return rezultat;
}

std::optional<PozaGri> decodeaza_jpeg(std::span<const std::uint8_t> date) {
  jpeg_decompress_struct d{};
  ErorileJpeg erori{};
  d.err = jpeg_std_error(&erori.mgr);
  erori.mgr.error_exit = la_eroare_jpeg;
  erori.mgr.output_message = fara_mesaj;
  PozaGri poza;
  std::vector<std::uint8_t> linie;
  if (setjmp(erori.salt)) return std::nullopt;  // jpeg_create_decompress failed
  jpeg_create_decompress(&d);
  bool bun = false;
  try {
    bun = decodeaza_jpeg_in(date, d, erori, poza, linie);
  } catch (const std::bad_alloc&) {
    bun = false;
  }
  jpeg_destroy_decompress(&d);
  if (!bun) return std::nullopt;
  return poza;
}

std::optional<PozaGri> poza_gri(const ImaginePagina& im) {
  const std::uint32_t latime = dimensiune(im.latime), inaltime = dimensiune(im.inaltime);
  const std::string filtru = im.filtre.empty() ? std::string() : im.filtre.back();
  const std::int64_t biti = im.biti_componenta.value_or(8);
  const auto date = octeti(im.date_flux);

  std::optional<std::vector<std::uint8_t>> pixeli;
  if (filtru.empty()) {
    pixeli = in_gri(date, latime, inaltime, biti, im.spatiu_culoare);
  } else if (filtru == "FlateDecode" || filtru == "Fl") {
    const auto necesar = octeti_necesari(latime, inaltime, biti, im.spatiu_culoare);
    if (!necesar) return std::nullopt;
    const auto mostre = inflateaza(date, *necesar);
    if (!mostre) return std::nullopt;
    pixeli = in_gri(*mostre, latime, inaltime, biti, im.spatiu_culoare);
  } else if (filtru == "DCTDecode" || filtru == "DCT") {
    return decodeaza_jpeg(date);
  } else if (filtru == "CCITTFaxDecode" || filtru == "CCF") {
    pixeli = din_g4(im, latime, inaltime);
  }
  if (!pixeli) return std::nullopt;
  return PozaGri{std::move(*pixeli), latime, inaltime};
}

PaginaTeanc cod_pagina(std::uint32_t numar_pagina, std::span<const ImaginePagina> imagini) {
  std::vector<ImaginePagina> ordine = imagini_utile(imagini);
  std::stable_sort(ordine.begin(), ordine.end(),
                   [](const auto& a, const auto& b) { return arie(a) > arie(b); });
  for (const auto& im : ordine) {
    // An image that cannot be decoded or searched, out of memory included,
    // is passed over like any other that gives no code.
    try {
      std::optional<PozaGri> poza = poza_gri(im);
      if (!poza) continue;
      if (auto cod = cauta_codul(poza->pixeli, poza->latime, poza->inaltime))
        return PaginaTeanc{std::move(cod), numar_pagina};
    } catch (const std::exception&) {
    }
  }
  return PaginaTeanc{std::nullopt, numar_pagina};
}

PaginaTeanc cod_pagina(QPDF& document, std::uint32_t numar_pagina, QPDFObjGen pagina) {
  FluxuriCitite citite;
  const auto imagini = imaginile_paginii(document, pagina, citite);
  if (!imagini) return PaginaTeanc{std::nullopt, numar_pagina};
  return cod_pagina(numar_pagina, *imagini);
}

}  // namespace ziri::teanc
