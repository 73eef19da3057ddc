#include <algorithm>
#include <limits>
#include <new>
#include <qpdf/QPDFObjectHandle.hh>
#include <stdexcept>

#include "teanc/cautare_cod.h"
#include "teanc/imagini_intern.h"

namespace ziri::teanc {

namespace {

std::string nume(QPDFObjectHandle o) {
  std::string n = o.getName();
  if (!n.empty() && n.front() == '/') n.erase(0, 1);
  return n;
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

// Room past which stored bytes are moved into a buffer of their size: a
// /Length that lies reserves up to kRezervaFlux.
std::size_t marja_micsorarii(std::size_t marime) { return 2 * marime + (std::size_t{1} << 20); }

// The bytes go back to `libere` once no image holds them; if the read is
// over by then, they are freed.
std::shared_ptr<const std::string> inapoi_la_eliberare(
    std::string&& octeti, const std::shared_ptr<TampoaneFlux>& libere) {
  return std::shared_ptr<const std::string>(
      new std::string(std::move(octeti)),
      [libere = std::weak_ptr<TampoaneFlux>(libere)](const std::string* s) {
        std::unique_ptr<std::string> al_nostru(const_cast<std::string*>(s));
        if (auto l = libere.lock()) l->pune(std::move(*al_nostru));
      });
}

}  // namespace

// A read holds a few pages in flight: more buffers than that are not kept,
// nor small ones, which cost no more than a few faults.
constexpr std::size_t kTampoaneFluxPastrate = 64;
constexpr std::size_t kTamponFluxMinim = std::size_t{64} << 10;

std::string TampoaneFlux::ia(std::size_t marime) {
  std::string s;
  {
    std::lock_guard g(m_);
    auto cel_mai_mic = libere_.end();
    for (auto i = libere_.begin(); i != libere_.end(); ++i)
      if (i->capacity() >= marime && i->capacity() <= marja_micsorarii(marime) &&
          (cel_mai_mic == libere_.end() || i->capacity() < cel_mai_mic->capacity()))
        cel_mai_mic = i;
    if (cel_mai_mic != libere_.end()) {
      s = std::move(*cel_mai_mic);
      libere_.erase(cel_mai_mic);
    }
  }
  s.clear();
  s.reserve(marime);
  return s;
}

void TampoaneFlux::pune(std::string&& tampon) {
  if (tampon.capacity() < kTamponFluxMinim) return;
  std::lock_guard g(m_);
  if (libere_.size() < kTampoaneFluxPastrate) libere_.push_back(std::move(tampon));
}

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
    auto& date = citite.fluxuri[og];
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
        sink.octeti() = citite.libere->ia(static_cast<std::size_t>(dupa_dictionar));
        if (flux.pipeStreamData(&sink, nullptr, 0, qpdf_dl_none, false, false)) {
          std::string& octeti = sink.octeti();
          if (octeti.capacity() > marja_micsorarii(octeti.size())) octeti.shrink_to_fit();
          date = inapoi_la_eliberare(std::move(octeti), citite.libere);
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

std::uint32_t dimensiune(std::int64_t valoare) {
  return valoare < 0 ? 0 : static_cast<std::uint32_t>(static_cast<std::uint64_t>(valoare));
}

}  // namespace ziri::teanc
