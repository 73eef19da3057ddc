/*
 * Decodes stored stream bytes with qpdf's own filters, apart from the document they came from: the
 * bytes become a stream of a fresh empty PDF, with the given filter names and parameters, and qpdf
 * writes the decoded output into a caller's Pipeline. PipelineOcteti counts every decoded byte
 * against a cap but keeps only a prefix. Predictor parameters are checked before any decoding.
 */
#include <algorithm>
#include <new>
#include <qpdf/QPDF.hh>
#include <stdexcept>

#include "teanc/flate.h"
#include "teanc/imagini_intern.h"

namespace ziri::teanc {

// total_ counts every byte, kept or not, so the cap bounds the whole decoded size; with pastreaza_
// 10 and two writes of 8 bytes, 8 then 2 bytes are kept.
void PipelineOcteti::write(unsigned char const* date, size_t marime) {
  total_ += marime;
  if (total_ > cap_) throw std::length_error("decoded data past the cap");
  const std::size_t luat = std::min(pastreaza_ - octeti_.size(), marime);
  octeti_.append(reinterpret_cast<const char*>(date), luat);
}

// The product of /Columns, /Colors and /BitsPerComponent may not pass kBitiPeRand; a missing or
// non-integer key counts as 1, and each element of an array is checked on its own.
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
  // The empty document only owns the new stream, and its warnings are not printed.
  separat.emptyPDF();
  QPDFObjectHandle lista = QPDFObjectHandle::newArray();
  for (const auto& f : filtre) lista.appendItem(QPDFObjectHandle::newName("/" + f));
  auto furnizor = std::make_shared<Furnizor>();
  furnizor->date = date;
  QPDFObjectHandle flux = QPDFObjectHandle::newStream(&separat);
  flux.replaceStreamData(furnizor, lista, parametri);
  bool incercat = false, reusit = false;
  try {
    // Success needs qpdf to have both tried and finished the filtering with no warning recorded;
    // out of memory still reaches the caller.
    reusit = flux.pipeStreamData(&iesire, &incercat, 0, qpdf_dl_specialized, true, false);
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception&) {
    return false;
  }
  return reusit && incercat && !separat.anyWarnings();
}

// The parameters of the first n filters: the whole parsed object when n covers every filter,
// otherwise the first n items of an array; with 3 filters and n 2, "[a b c]" gives "[a b]".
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

}  // namespace ziri::teanc
