#include <algorithm>

#include "pdf_semnatura/intern.h"

namespace ziri::pdf_semnatura {

namespace {

long long cel_mai_mare_numar(QPDF& pdf) {
  long long n = 0;
  for (auto& [og, _] : pdf.getXRefTable()) n = std::max<long long>(n, og.getObj());
  if (auto marime = pdf.getTrailer().getKey("/Size");
      marime.isInteger() && marime.getIntValue() < (1LL << 40))
    n = std::max(n, marime.getIntValue() - 1);
  return n;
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
    Trailer t;
    t.radacina = scrise->radacina;
    t.numere = scrise->numere;
    t.info_id = info_si_id(pdf->getTrailer());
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

}  // namespace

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

}  // namespace ziri::pdf_semnatura
