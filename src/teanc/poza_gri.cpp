#include <algorithm>
#include <memory>
#include <new>
#include <stdexcept>
#include <utility>

#include "teanc/flate.h"
#include "teanc/g4.h"
#include "teanc/imagini_intern.h"
#include "teanc/jpeg.h"
#include "teanc/jpx.h"

namespace ziri::teanc {

// A worker keeps the pixel buffer of its last picture up to 16 MiB (an A4
// page at 400 dpi).
constexpr std::size_t kTamponPastrat = std::size_t{16} << 20;

Pixeli ia_tampon(SpatiuCautare& spatiu) {
  Pixeli t = std::exchange(spatiu.poza_pastrata, {});
  t.clear();
  return t;
}

void pastreaza_tampon(SpatiuCautare& spatiu, Pixeli&& t) {
  if (t.capacity() <= kTamponPastrat && t.capacity() > spatiu.poza_pastrata.capacity())
    spatiu.poza_pastrata = std::move(t);
}

namespace {

std::optional<PozaGri> din_fax(const ImaginePagina& im, std::span<const std::uint8_t> date,
                               std::uint32_t latime, std::uint32_t inaltime,
                               SpatiuCautare& spatiu) {
  // Parameters without /K (or none at all) are the filter's defaults: Group 3, one-dimensional.
  const ParametriFax parametri{im.k_ccitt.value_or(0), im.aliniat_ccitt};
  const std::uint64_t n = std::uint64_t{latime} * inaltime;
  if (n > kPixeliMaxim) return std::nullopt;
  PozaGri poza{RezervarePixeli::ia(n, spatiu.pixeli), ia_tampon(spatiu), latime, inaltime};
  poza.pixeli.reserve(n);
  if (!decodeaza_fax(date, latime, inaltime, parametri, poza.pixeli)) return std::nullopt;
  poza.pixeli.resize(n, 255);
  return poza;
}

// A lone Flate filter decoded here (see flate.h): nothing when qpdf is left
// to read it, else the picture or, for a damaged stream, none.
std::optional<std::optional<PozaGri>> din_flate(const ImaginePagina& im, const Rand& rand,
                                                QPDFObjectHandle parametri, std::uint32_t latime,
                                                std::uint32_t inaltime, SpatiuCautare& spatiu) {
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
  PozaGri poza{RezervarePixeli::ia(direct ? stocat : n + stocat, spatiu.pixeli), ia_tampon(spatiu),
               latime, inaltime};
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
    pastreaza_tampon(spatiu, std::move(poza.pixeli));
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

}  // namespace

std::optional<PozaGri> poza_gri(const ImaginePagina& im, SpatiuCautare& spatiu) {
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
      if (jpx) return decodeaza_jpx(date, spatiu.pixeli);
      return jpeg ? decodeaza_jpeg(date, spatiu) : din_fax(im, date, latime, inaltime, spatiu);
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
      PozaGri poza{RezervarePixeli::ia(n, spatiu.pixeli), ia_tampon(spatiu), latime, inaltime};
      poza.pixeli.resize(n);
      rand->randuri_in_gri(mostre.data(), inaltime, poza.pixeli.data());
      return poza;
    }
    const QPDFObjectHandle parametri = parametrii_primelor(im.parametri, toate, toate);
    if (!predictori_marginiti(parametri)) return std::nullopt;  // before anything is reserved
    if (toate == 1 && (ultimul == "FlateDecode" || ultimul == "Fl"))
      if (auto poza = din_flate(im, *rand, parametri, latime, inaltime, spatiu))
        return std::move(*poza);
    // Reserved, not filled: memory is touched only as rows arrive, so a
    // short stream claiming a large picture costs little.
    PozaGri poza{RezervarePixeli::ia(n, spatiu.pixeli), ia_tampon(spatiu), latime, inaltime};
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

}  // namespace ziri::teanc
