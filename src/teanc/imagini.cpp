#include "teanc/imagini.h"

#include <jpeglib.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <algorithm>
#include <condition_variable>
#include <csetjmp>
#include <cstring>
#include <limits>
#include <map>
#include <mutex>
#include <new>
#include <qpdf/Pipeline.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <stdexcept>
#include <thread>
#include <utility>

#include "teanc/cautare_cod.h"
#include "teanc/flate.h"
#include "teanc/g4.h"
#include "teanc/jpx.h"
#include "teanc/listare.h"

namespace ziri::teanc {

namespace {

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

// A sink for decoded bytes that counts every byte and refuses past `cap`,
// so qpdf never hands over more than that; keeps the first `pastreaza`.
class PipelineOcteti : public Pipeline {
 public:
  PipelineOcteti(std::uint64_t cap, std::size_t pastreaza)
      : Pipeline("teanc-octeti", nullptr), cap_(cap), pastreaza_(pastreaza) {}
  void write(unsigned char const* date, size_t marime) override {
    total_ += marime;
    if (total_ > cap_) throw std::length_error("decoded data past the cap");
    const std::size_t luat = std::min(pastreaza_ - octeti_.size(), marime);
    octeti_.append(reinterpret_cast<const char*>(date), luat);
  }
  void finish() override {}
  std::string& octeti() { return octeti_; }

 private:
  std::uint64_t cap_;
  std::size_t pastreaza_;
  std::uint64_t total_ = 0;
  std::string octeti_;
};

// qpdf sizes its predictor row buffers by /Columns × /Colors ×
// /BitsPerComponent: a hostile value must not make it reserve gigabytes.
bool predictori_marginiti(QPDFObjectHandle parametri) {
  if (parametri.isArray()) {
    for (auto e : parametri.aitems())
      if (!predictori_marginiti(e)) return false;
    return true;
  }
  if (!parametri.isDictionary()) return true;
  constexpr auto kMaxim = static_cast<std::int64_t>(kBitiPeRand);
  std::int64_t biti = 1;
  for (const char* cheie : {"/Columns", "/Colors", "/BitsPerComponent"}) {
    QPDFObjectHandle v = parametri.getKey(cheie);
    if (!v.isInteger()) continue;
    const std::int64_t n = v.getIntValue();
    if (n < 0 || n > kMaxim || __builtin_mul_overflow(biti, n, &biti) || biti > kMaxim)
      return false;
  }
  return true;
}

// The stored bytes of a stream through the filters of `filtre` that qpdf can
// decode (everything lossless), with `parametri` as their /DecodeParms. The
// filters are applied on a stream of a document of its own, so this runs on
// any thread. False when qpdf cannot decode a filter, reports an error or a
// warning, or `iesire` refuses the data.
bool decodeaza_cu_qpdf(const std::shared_ptr<const std::string>& date,
                       std::span<const std::string> filtre, QPDFObjectHandle parametri,
                       Pipeline& iesire) {
  struct Furnizor : QPDFObjectHandle::StreamDataProvider {
    std::shared_ptr<const std::string> date;
    void provideStreamData(QPDFObjGen const&, Pipeline* p) override {
      if (date) p->write(reinterpret_cast<const unsigned char*>(date->data()), date->size());
      p->finish();
    }
  };
  if (!predictori_marginiti(parametri)) return false;
  QPDF separat;
  separat.setSuppressWarnings(true);
  separat.emptyPDF();
  QPDFObjectHandle lista = QPDFObjectHandle::newArray();
  for (const auto& f : filtre) lista.appendItem(QPDFObjectHandle::newName("/" + f));
  auto furnizor = std::make_shared<Furnizor>();
  furnizor->date = date;
  QPDFObjectHandle flux = QPDFObjectHandle::newStream(&separat);
  flux.replaceStreamData(furnizor, lista, parametri);
  bool incercat = false, reusit = false;
  try {
    reusit = flux.pipeStreamData(&iesire, &incercat, 0, qpdf_dl_specialized, true, false);
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception&) {
    return false;
  }
  return reusit && incercat && !separat.anyWarnings();
}

// The decode parameters as given, or those of the first `n` filters only:
// the element of each filter in an array, a dictionary only for a lone filter.
QPDFObjectHandle parametrii_primelor(const std::string& text, std::size_t n, std::size_t filtre) {
  if (text.empty() || n == 0) return QPDFObjectHandle::newNull();
  QPDFObjectHandle p = QPDFObjectHandle::parse(text);
  if (n == filtre) return p;
  if (!p.isArray()) return QPDFObjectHandle::newNull();
  QPDFObjectHandle primele = QPDFObjectHandle::newArray();
  for (int i = 0; i < p.getArrayNItems() && static_cast<std::size_t>(i) < n; ++i)
    primele.appendItem(p.getArrayItem(i));
  return primele;
}

// /DecodeParms, else /DP. qpdf reads a key whose value is null (or a
// reference it cannot resolve) as absent, as the PDF rules have it.
QPDFObjectHandle parametrii_filtrelor(QPDFObjectHandle dictionar) {
  if (dictionar.hasKey("/DecodeParms")) return dictionar.getKey("/DecodeParms");
  if (dictionar.hasKey("/DP")) return dictionar.getKey("/DP");
  return QPDFObjectHandle::newNull();
}

// The last filter's parameters: the dictionary itself, or in an array the
// element standing at the last filter's place; null when there is none.
QPDFObjectHandle parametrii_ultimului(QPDFObjectHandle parametri, std::size_t filtre) {
  if (parametri.isArray()) {
    const std::size_t loc = filtre == 0 ? 0 : filtre - 1;
    if (loc >= static_cast<std::size_t>(parametri.getArrayNItems()))
      return QPDFObjectHandle::newNull();
    parametri = parametri.getArrayItem(static_cast<int>(loc));
  }
  return parametri.isDictionary() ? parametri : QPDFObjectHandle::newNull();
}

std::optional<std::int64_t> k_ccitt(QPDFObjectHandle parametri, std::size_t filtre) {
  parametri = parametrii_ultimului(parametri, filtre);
  if (!parametri.isDictionary()) return std::nullopt;
  QPDFObjectHandle k = parametri.getKey("/K");
  if (!k.isInteger()) return std::nullopt;
  return k.getIntValue();
}

bool aliniat_ccitt(QPDFObjectHandle parametri, std::size_t filtre) {
  parametri = parametrii_ultimului(parametri, filtre);
  if (!parametri.isDictionary()) return false;
  QPDFObjectHandle a = parametri.getKey("/EncodedByteAlign");
  return a.isBool() && a.getBoolValue();
}

std::uint8_t luma(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  return static_cast<std::uint8_t>((299u * r + 587u * g + 114u * b) / 1000);
}

// Components of samples, by a substring of the colour-space name.
std::size_t componente(const std::optional<std::string>& spatiu) {
  if (spatiu && spatiu->find("RGB") != std::string::npos) return 3;
  if (spatiu && spatiu->find("CMYK") != std::string::npos) return 4;
  return 1;
}

// The grey of every index of an /Indexed colour space [/Indexed base hival
// lookup]; nothing when the palette cannot be read.
std::optional<std::array<std::uint8_t, 256>> paleta_gri(QPDFObjectHandle cs) {
  if (!cs.isArray() || cs.getArrayNItems() != 4) return std::nullopt;
  QPDFObjectHandle baza = cs.getArrayItem(1), maxim = cs.getArrayItem(2),
                   tabel = cs.getArrayItem(3);
  if (!maxim.isInteger() || maxim.getIntValue() < 0 || maxim.getIntValue() > 255)
    return std::nullopt;
  const std::size_t intrari = static_cast<std::size_t>(maxim.getIntValue()) + 1;

  std::optional<std::string> spatiu;
  std::size_t n = 0;
  if (baza.isArray() && baza.getArrayNItems() > 0 && baza.getArrayItem(0).isName()) {
    spatiu = nume(baza.getArrayItem(0));
    if (*spatiu == "ICCBased" && baza.getArrayNItems() > 1 && baza.getArrayItem(1).isStream()) {
      QPDFObjectHandle canale = baza.getArrayItem(1).getDict().getKey("/N");
      if (canale.isInteger()) n = static_cast<std::size_t>(canale.getIntValue());
    }
  } else if (baza.isName()) {
    spatiu = nume(baza);
  } else {
    return std::nullopt;
  }
  if (n == 0) n = *spatiu == "Lab" ? 3 : componente(spatiu);
  if (n != 1 && n != 3 && n != 4) return std::nullopt;
  if (*spatiu == "Separation" || *spatiu == "DeviceN" || *spatiu == "Pattern" ||
      *spatiu == "Indexed")
    return std::nullopt;

  std::string octeti;
  if (tabel.isString()) {
    octeti = tabel.getStringValue();
  } else if (tabel.isStream()) {
    PipelineOcteti sink(std::uint64_t{1} << 20, intrari * n);
    if (!tabel.pipeStreamData(&sink, nullptr, 0, qpdf_dl_specialized, true, false))
      return std::nullopt;
    octeti = std::move(sink.octeti());
  } else {
    return std::nullopt;
  }
  if (octeti.size() < intrari * n) return std::nullopt;
  const auto* t = reinterpret_cast<const std::uint8_t*>(octeti.data());
  std::array<std::uint8_t, 256> gri{};
  for (std::size_t i = 0; i < gri.size(); ++i) {
    const std::uint8_t* e = t + std::min(i, intrari - 1) * n;
    // Lab's first component is lightness; RGB-like bases go through luma.
    gri[i] = n == 4                       ? static_cast<std::uint8_t>(255 - e[3])
             : n == 3 && *spatiu != "Lab" ? luma(e[0], e[1], e[2])
                                          : e[0];
  }
  return gri;
}

// Reserved ahead for a stream's stored bytes, whatever larger /Length it
// claims; a longer stream still grows past it.
constexpr std::int64_t kRezervaFlux = std::int64_t{64} << 20;

}  // namespace

std::optional<ImaginePagina> citeste_imaginea(QPDFObjectHandle flux, FluxuriCitite& citite,
                                              bool orice_marime) {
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
  } else if (d.getKey("/ImageMask").isBool() && d.getKey("/ImageMask").getBoolValue()) {
    im.biti_componenta = 1;  // a stencil mask has one bit a sample and may leave the key out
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

  QPDFObjectHandle parametri = parametrii_filtrelor(d);
  im.k_ccitt = k_ccitt(parametri, im.filtre.size());
  im.aliniat_ccitt = aliniat_ccitt(parametri, im.filtre.size());
  if (!parametri.isNull()) {
    try {
      im.parametri = parametri.unparseResolved();
    } catch (const std::logic_error&) {
      // Parameters holding a stream (JBIG2 globals): for filters not read here.
    }
  }
  if (im.spatiu_culoare == "Indexed") im.paleta_gri = paleta_gri(cs);

  // Bytes only for images that will be tried.
  if (orice_marime ||
      (dimensiune(im.latime) >= kLaturaMinima && dimensiune(im.inaltime) >= kLaturaMinima)) {
    const QPDFObjGen og = flux.getObjGen();
    auto& date = citite[og];
    if (!date) {
      try {
        // Straight into one string sized from /Length: the listing runs on
        // one thread, and qpdf's own buffer plus a copy of it cost a page of
        // a scanned stack two more passes over fresh memory.
        QPDFObjectHandle lungime = d.getKey("/Length");
        const std::int64_t dupa_dictionar =
            lungime.isInteger() ? std::clamp<std::int64_t>(lungime.getIntValue(), 0, kRezervaFlux)
                                : 0;
        PipelineOcteti sink(std::numeric_limits<std::uint64_t>::max(),
                            std::numeric_limits<std::size_t>::max());
        sink.octeti().reserve(static_cast<std::size_t>(dupa_dictionar));
        if (flux.pipeStreamData(&sink, nullptr, 0, qpdf_dl_none, false, false)) {
          std::string& octeti = sink.octeti();
          if (octeti.capacity() > 2 * octeti.size() + (std::size_t{1} << 20))
            octeti.shrink_to_fit();
          date = std::make_shared<const std::string>(std::move(octeti));
        } else
          date = std::make_shared<const std::string>();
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

namespace {

std::span<const std::uint8_t> octeti(const std::shared_ptr<const std::string>& s) {
  if (!s) return {};
  return {reinterpret_cast<const std::uint8_t*>(s->data()), s->size()};
}

// How the samples of one row, padded to a byte, become grey pixels.
struct Rand {
  std::uint32_t latime = 0;
  std::int64_t biti = 8;  // 1, 2, 4, 8 or 16
  std::size_t componente = 1;
  const std::array<std::uint8_t, 256>* paleta = nullptr;
  std::size_t octeti = 0;

  // `inaltime` rows of samples, packed one after the other, to a picture.
  void randuri_in_gri(const std::uint8_t* s, std::uint32_t inaltime, std::uint8_t* o) const {
    for (std::uint32_t y = 0; y < inaltime; ++y)
      in_gri(s + y * octeti, o + std::size_t{y} * latime);
  }

  void in_gri(const std::uint8_t* s, std::uint8_t* o) const {
    if (paleta) {
      const auto& p = *paleta;
      if (biti == 8) {
        for (std::uint32_t x = 0; x < latime; ++x) o[x] = p[s[x]];
        return;
      }
      const unsigned b = static_cast<unsigned>(biti), masca = (1u << b) - 1;
      for (std::uint32_t x = 0; x < latime; ++x) {
        const std::size_t bit = std::size_t{x} * b;
        o[x] = p[(s[bit / 8] >> (8 - b - bit % 8)) & masca];
      }
      return;
    }
    if (biti == 1) {
      for (std::uint32_t x = 0; x < latime; ++x) o[x] = (s[x / 8] >> (7 - x % 8)) & 1 ? 255 : 0;
      return;
    }
    // 16-bit samples are big-endian: their first byte is the high one.
    const std::size_t pas = static_cast<std::size_t>(biti / 8);
    switch (componente) {
      case 3:
        for (std::uint32_t x = 0; x < latime; ++x) {
          const std::uint8_t* e = s + 3 * pas * x;
          o[x] = luma(e[0], e[pas], e[2 * pas]);
        }
        break;
      case 4:
        for (std::uint32_t x = 0; x < latime; ++x)
          o[x] = static_cast<std::uint8_t>(255 - s[(4 * std::size_t{x} + 3) * pas]);
        break;
      default:
        if (pas == 1) {
          std::memcpy(o, s, latime);
        } else {
          for (std::uint32_t x = 0; x < latime; ++x) o[x] = s[pas * x];
        }
    }
  }
};

// The row layout `in_gri` reads; nothing for a depth it refuses.
std::optional<Rand> randul(std::uint32_t latime, std::int64_t biti,
                           const std::optional<std::string>& spatiu,
                           const std::array<std::uint8_t, 256>* paleta) {
  Rand r{latime, biti, paleta ? 1 : componente(spatiu), paleta, 0};
  if (paleta) {
    if (biti != 1 && biti != 2 && biti != 4 && biti != 8) return std::nullopt;
  } else if (biti == 1) {
    r.componente = 1;  // a bilevel picture's colour space plays no part
  } else if (biti != 8 && biti != 16) {
    return std::nullopt;
  }
  r.octeti = static_cast<std::size_t>(
      (std::uint64_t{latime} * r.componente * static_cast<std::uint64_t>(biti) + 7) / 8);
  return r;
}

// A sink that turns decoded samples into grey rows as they come, so the
// samples (three or six bytes a pixel for colour) are never held whole.
// Counts every byte against kInflatMaxim; bytes past the picture are ignored.
class PipelineGri : public Pipeline {
 public:
  PipelineGri(const Rand& rand, std::uint32_t inaltime, Pixeli& poza)
      : Pipeline("teanc-gri", nullptr), rand_(rand), inaltime_(inaltime), poza_(poza) {
    if (rand_.octeti == 0) randuri_ = inaltime_;
  }
  void write(unsigned char const* date, size_t marime) override {
    total_ += marime;
    if (total_ > kInflatMaxim) throw std::length_error("decoded data past the cap");
    while (marime > 0 && randuri_ < inaltime_) {
      if (partial_.empty() && marime >= rand_.octeti) {
        pune(date);
        date += rand_.octeti;
        marime -= rand_.octeti;
        continue;
      }
      const std::size_t luat = std::min(rand_.octeti - partial_.size(), marime);
      partial_.insert(partial_.end(), date, date + luat);
      date += luat;
      marime -= luat;
      if (partial_.size() == rand_.octeti) {
        pune(partial_.data());
        partial_.clear();
      }
    }
  }
  void finish() override {}
  bool complet() const { return randuri_ == inaltime_; }

 private:
  void pune(const std::uint8_t* mostre) {
    const std::size_t inainte = poza_.size();
    poza_.resize(inainte + rand_.latime);  // within the capacity reserved
    rand_.in_gri(mostre, poza_.data() + inainte);
    ++randuri_;
  }

  Rand rand_;
  std::uint32_t inaltime_;
  Pixeli& poza_;
  std::vector<std::uint8_t> partial_;
  std::uint32_t randuri_ = 0;
  std::uint64_t total_ = 0;
};

// Each worker keeps the pixel buffer of its last picture, up to 16 MiB (an A4
// page at 400 dpi), for its next one: a fresh buffer of a page's size costs a
// page fault per 4 KiB, and the faults of many workers queue on one lock.
constexpr std::size_t kTamponPastrat = std::size_t{16} << 20;

Pixeli& tampon_pastrat() {
  thread_local Pixeli t;
  return t;
}

Pixeli ia_tampon() {
  Pixeli t = std::exchange(tampon_pastrat(), {});
  t.clear();
  return t;
}

void pastreaza_tampon(Pixeli&& t) {
  if (t.capacity() <= kTamponPastrat && t.capacity() > tampon_pastrat().capacity())
    tampon_pastrat() = std::move(t);
}

std::optional<PozaGri> din_fax(const ImaginePagina& im, std::span<const std::uint8_t> date,
                               std::uint32_t latime, std::uint32_t inaltime) {
  // Parameters without /K (or none at all) are the filter's defaults: Group 3, one-dimensional.
  const ParametriFax parametri{im.k_ccitt.value_or(0), im.aliniat_ccitt};
  const std::uint64_t n = std::uint64_t{latime} * inaltime;
  if (n > kPixeliMaxim) return std::nullopt;
  PozaGri poza{RezervarePixeli::ia(n), ia_tampon(), latime, inaltime};
  poza.pixeli.reserve(n);
  if (!decodeaza_fax(date, latime, inaltime, parametri, poza.pixeli)) return std::nullopt;
  poza.pixeli.resize(n, 255);
  return poza;
}

// A lone Flate filter decoded here (see flate.h): nothing when qpdf is left
// to read it, else the picture or, for a damaged stream, none.
std::optional<std::optional<PozaGri>> din_flate(const ImaginePagina& im, const Rand& rand,
                                                QPDFObjectHandle parametri, std::uint32_t latime,
                                                std::uint32_t inaltime) {
  const auto p = predictorul(parametri);
  if (!p) return std::nullopt;
  // Predictor rows of another layout than the image's: qpdf's.
  if (p->fel != Predictor::Fel::Niciunul && p->octeti_rand() != rand.octeti) return std::nullopt;
  const std::uint64_t stocat =
      std::uint64_t{rand.octeti + (p->fel == Predictor::Fel::Png ? 1u : 0u)} * inaltime;
  const std::uint64_t n = std::uint64_t{latime} * inaltime;
  if (stocat > kInflatMaxim) return std::optional<PozaGri>{};
  // Grey samples of 8 bits are the picture: they are inflated straight into
  // it. Others go through a buffer of their own, counted in the share until
  // the picture is made.
  const bool direct = !rand.paleta && rand.biti == 8 && rand.componente == 1;
  PozaGri poza{RezervarePixeli::ia(direct ? stocat : n + stocat), ia_tampon(), latime, inaltime};
  std::unique_ptr<std::uint8_t[]> mostre;
  std::uint8_t* tinta = nullptr;
  if (direct) {
    poza.pixeli.resize(stocat);
    tinta = poza.pixeli.data();
  } else {
    mostre.reset(new std::uint8_t[stocat]);
    tinta = mostre.get();
  }
  const Inflat inflat = inflateaza(octeti(im.date_flux), {tinta, stocat});
  if (inflat != Inflat::Bun) {
    pastreaza_tampon(std::move(poza.pixeli));
    // Longer than the picture: qpdf's reading keeps what the picture needs
    // and counts the rest against kInflatMaxim.
    if (inflat == Inflat::PreaMult) return std::nullopt;
    return std::optional<PozaGri>{};
  }
  desfa_predictorul(*p, tinta, inaltime);
  poza.pixeli.resize(n);
  if (!direct) {
    rand.randuri_in_gri(tinta, inaltime, poza.pixeli.data());
    mostre.reset();
  }
  poza.rezervare.pastreaza_doar(n);
  return std::optional<PozaGri>{std::move(poza)};
}

struct Buget {
  std::mutex m;
  std::condition_variable liber;
  std::uint64_t folosit = 0;
  // Reservations held, by the thread that took them, wherever they are given back.
  std::map<std::thread::id, unsigned> tinute;
};

Buget& bugetul() {
  static Buget b;
  return b;
}

// A share from this size up (above an A4 page at 300 dpi) gives the freed
// memory back; smaller pages are not worth the walk over the arenas.
constexpr std::uint64_t kPixeliDeRedat = kPixeliMaxim / 8;

// libjpeg reports fatal errors through a callback that must not return.
struct ErorileJpeg {
  jpeg_error_mgr mgr;
  std::jmp_buf salt;
};

[[noreturn]] void la_eroare_jpeg(j_common_ptr c) {
  std::longjmp(reinterpret_cast<ErorileJpeg*>(c->err)->salt, 1);
}
void fara_mesaj(j_common_ptr) {}

// Rows asked of libjpeg a call: it gives back up to an MCU row's worth.
constexpr JDIMENSION kRanduriJpeg = 16;

// Between setjmp and longjmp only C frames of libjpeg run, and nothing here
// with a destructor is created after the setjmp.
bool decodeaza_jpeg_in(std::span<const std::uint8_t> date, jpeg_decompress_struct& d,
                       ErorileJpeg& erori, PozaGri& poza, Pixeli& linii) {
  if (setjmp(erori.salt)) return false;
  jpeg_mem_src(&d, date.data(), static_cast<unsigned long>(date.size()));
  jpeg_read_header(&d, TRUE);
  if (std::uint64_t{d.image_width} * d.image_height > kPixeliMaxim) return false;
  poza.rezervare = RezervarePixeli::ia(std::uint64_t{d.image_width} * d.image_height);
  d.mem->max_memory_to_use = static_cast<long>(kMemorieJpeg);
  // libjpeg has no CMYK-to-grey conversion; K alone carries the grey, as for
  // raw four-component samples (an Adobe-inverted file comes out inverted
  // and is read by the inverted pass of the code search).
  const bool cmyk = d.jpeg_color_space == JCS_CMYK || d.jpeg_color_space == JCS_YCCK;
  d.out_color_space = cmyk ? JCS_CMYK : JCS_GRAYSCALE;
  jpeg_start_decompress(&d);
  poza.latime = d.output_width;
  poza.inaltime = d.output_height;
  poza.pixeli = ia_tampon();
  poza.pixeli.resize(std::size_t{poza.latime} * poza.inaltime);  // every row is written
  const std::size_t latime = poza.latime;
  if (cmyk) linii.resize(latime * 4 * kRanduriJpeg);
  JSAMPROW randuri[kRanduriJpeg];
  while (d.output_scanline < d.output_height) {
    const JDIMENSION primul = d.output_scanline;
    const JDIMENSION cate = std::min(kRanduriJpeg, d.output_height - primul);
    std::uint8_t* poza_de_la = poza.pixeli.data() + std::size_t{primul} * latime;
    for (JDIMENSION k = 0; k < cate; ++k)
      randuri[k] = cmyk ? linii.data() + k * latime * 4 : poza_de_la + k * latime;
    const JDIMENSION citite = jpeg_read_scanlines(&d, randuri, cate);
    if (citite == 0) return false;
    if (cmyk)
      for (std::size_t i = 0; i < citite * latime; ++i)
        poza_de_la[i] = static_cast<std::uint8_t>(255 - linii[4 * i + 3]);
  }
  return true;
}

}  // namespace

RezervarePixeli RezervarePixeli::ia(std::uint64_t pixeli) {
  if (pixeli == 0) return {};
  Buget& b = bugetul();
  const std::thread::id eu = std::this_thread::get_id();
  std::unique_lock l(b.m);
  if (!b.tinute.contains(eu))
    b.liber.wait(l, [&] { return b.folosit == 0 || b.folosit + pixeli <= kPixeliInLucru; });
  ++b.tinute[eu];  // may throw; the share is not counted yet
  b.folosit += pixeli;
  return RezervarePixeli(pixeli, eu);
}

RezervarePixeli::RezervarePixeli(RezervarePixeli&& alta) noexcept
    : pixeli_(std::exchange(alta.pixeli_, 0)), luata_de_(alta.luata_de_) {}

RezervarePixeli& RezervarePixeli::operator=(RezervarePixeli&& alta) noexcept {
  if (this != &alta) {
    elibereaza();
    pixeli_ = std::exchange(alta.pixeli_, 0);
    luata_de_ = alta.luata_de_;
  }
  return *this;
}

RezervarePixeli::~RezervarePixeli() { elibereaza(); }

void RezervarePixeli::pastreaza_doar(std::uint64_t pixeli) {
  if (pixeli >= pixeli_) return;
  if (pixeli == 0) return elibereaza();
  Buget& b = bugetul();
  {
    std::lock_guard l(b.m);
    b.folosit -= pixeli_ - pixeli;
  }
  pixeli_ = pixeli;
  b.liber.notify_all();
}

void RezervarePixeli::elibereaza() noexcept {
  if (pixeli_ == 0) return;
  Buget& b = bugetul();
  {
    std::lock_guard l(b.m);
    b.folosit -= pixeli_;
    if (auto t = b.tinute.find(luata_de_); t != b.tinute.end() && --t->second == 0)
      b.tinute.erase(t);
  }
#ifdef __GLIBC__
  if (pixeli_ >= kPixeliDeRedat) malloc_trim(0);
#endif
  pixeli_ = 0;
  b.liber.notify_all();
}

std::uint64_t pixeli_in_lucru() {
  Buget& b = bugetul();
  std::lock_guard l(b.m);
  return b.folosit;
}

std::uint32_t dimensiune(std::int64_t valoare) {
  return valoare < 0 ? 0 : static_cast<std::uint32_t>(static_cast<std::uint64_t>(valoare));
}

std::optional<std::vector<ImaginePagina>> imaginile_paginii(QPDF& document, QPDFObjGen pagina,
                                                            FluxuriCitite& citite) {
  return listeaza_pagina(document, pagina, citite).imagini;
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
                                                const std::optional<std::string>& spatiu_culoare,
                                                const std::array<std::uint8_t, 256>* paleta) {
  if (std::uint64_t{latime} * inaltime > kPixeliMaxim) return std::nullopt;
  const auto rand = randul(latime, biti_componenta, spatiu_culoare, paleta);
  if (!rand || mostre.size() / std::max<std::size_t>(rand->octeti, 1) < inaltime)
    return std::nullopt;
  std::vector<std::uint8_t> poza(std::size_t{latime} * inaltime);
  rand->randuri_in_gri(mostre.data(), inaltime, poza.data());
  return poza;
}

std::optional<PozaGri> decodeaza_jpeg(std::span<const std::uint8_t> date) {
  jpeg_decompress_struct d{};
  ErorileJpeg erori{};
  d.err = jpeg_std_error(&erori.mgr);
  erori.mgr.error_exit = la_eroare_jpeg;
  erori.mgr.output_message = fara_mesaj;
  PozaGri poza;
  Pixeli linii;
  if (setjmp(erori.salt)) return std::nullopt;  // jpeg_create_decompress failed
  jpeg_create_decompress(&d);
  bool bun = false;
  try {
    bun = decodeaza_jpeg_in(date, d, erori, poza, linii);
  } catch (const std::bad_alloc&) {
    bun = false;
  }
  jpeg_destroy_decompress(&d);
  if (!bun) return std::nullopt;
  return poza;
}

std::optional<PozaGri> poza_gri(const ImaginePagina& im) {
  const std::uint32_t latime = dimensiune(im.latime), inaltime = dimensiune(im.inaltime);
  const std::uint64_t n = std::uint64_t{latime} * inaltime;
  // An empty name counts as no filter.
  std::vector<std::string> filtre;
  for (const auto& f : im.filtre)
    if (!f.empty()) filtre.push_back(f);
  const std::size_t toate = filtre.size();
  const std::string ultimul = filtre.empty() ? std::string() : filtre.back();

  try {
    const bool jpeg = ultimul == "DCTDecode" || ultimul == "DCT";
    const bool jpx = ultimul == "JPXDecode";
    if (jpeg || jpx || ultimul == "CCITTFaxDecode" || ultimul == "CCF") {
      filtre.pop_back();
      auto date = octeti(im.date_flux);
      std::string decodate;
      if (!filtre.empty()) {
        PipelineOcteti sink(kInflatMaxim, kInflatMaxim);
        if (!decodeaza_cu_qpdf(im.date_flux, filtre,
                               parametrii_primelor(im.parametri, filtre.size(), toate), sink))
          return std::nullopt;
        decodate = std::move(sink.octeti());
        date = {reinterpret_cast<const std::uint8_t*>(decodate.data()), decodate.size()};
      }
      if (jpx) return decodeaza_jpx(date);
      return jpeg ? decodeaza_jpeg(date) : din_fax(im, date, latime, inaltime);
    }

    const bool indexat = im.spatiu_culoare == "Indexed";
    if (indexat && !im.paleta_gri) return std::nullopt;
    const auto* paleta = indexat ? &*im.paleta_gri : nullptr;
    const std::int64_t biti = im.biti_componenta.value_or(8);
    const auto rand = randul(latime, biti, im.spatiu_culoare, paleta);
    if (!rand || n > kPixeliMaxim) return std::nullopt;

    if (filtre.empty()) {
      const auto mostre = octeti(im.date_flux);
      if (mostre.size() / std::max<std::size_t>(rand->octeti, 1) < inaltime) return std::nullopt;
      PozaGri poza{RezervarePixeli::ia(n), ia_tampon(), latime, inaltime};
      poza.pixeli.resize(n);
      rand->randuri_in_gri(mostre.data(), inaltime, poza.pixeli.data());
      return poza;
    }
    const QPDFObjectHandle parametri = parametrii_primelor(im.parametri, toate, toate);
    if (!predictori_marginiti(parametri)) return std::nullopt;  // before anything is reserved
    if (toate == 1 && (ultimul == "FlateDecode" || ultimul == "Fl"))
      if (auto poza = din_flate(im, *rand, parametri, latime, inaltime)) return std::move(*poza);
    // Reserved, not filled: memory is touched only as rows arrive, so a
    // short stream claiming a large picture costs little.
    PozaGri poza{RezervarePixeli::ia(n), ia_tampon(), latime, inaltime};
    poza.pixeli.reserve(n);
    PipelineGri gri(*rand, inaltime, poza.pixeli);
    if (!decodeaza_cu_qpdf(im.date_flux, filtre, parametri, gri) || !gri.complet())
      return std::nullopt;
    return poza;
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception&) {
    return std::nullopt;  // parameters qpdf cannot parse
  }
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
      auto cod = cauta_codul(poza->pixeli, poza->latime, poza->inaltime);
      pastreaza_tampon(std::move(poza->pixeli));
      if (cod) return PaginaTeanc{std::move(cod), numar_pagina};
    } catch (const std::exception&) {
    }
  }
  return PaginaTeanc{std::nullopt, numar_pagina};
}

}  // namespace ziri::teanc
