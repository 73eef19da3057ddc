// The JSON record readers on arbitrary text: the first byte picks the key
// file, the stored document, the stored account, a server document list, a
// record of every field kind or a whole list reply. None may crash; what
// one reads must write back and read again the same; a value read whole is
// never deeper than the limit; what the direct scan of the plain form reads,
// the library's reader reads the same.
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "api/api.h"
#include "citire_json/citire_json.h"
#include "db/db.h"
#include "seif/seif.h"

namespace {

namespace cj = ziri::citire_json;

void verifica(bool conditie) {
  if (!conditie) std::abort();
}

int adancime(const nlohmann::json& v) {
  std::vector<std::pair<const nlohmann::json*, int>> stiva{{&v, 1}};
  int maxim = 0;
  while (!stiva.empty()) {
    auto [x, d] = stiva.back();
    stiva.pop_back();
    if (!x->is_structured()) continue;
    maxim = std::max(maxim, d);
    for (const auto& e : *x) stiva.push_back({&e, d + 1});
  }
  return maxim;
}

void cheie(std::string_view text) {
  auto f = ziri::seif::FisierChei::din_text(text);
  if (!f) return;
  auto inapoi = ziri::seif::FisierChei::din_text(f->serializeaza());
  verifica(inapoi && inapoi->versiune == f->versiune && inapoi->sare == f->sare &&
           inapoi->nonce == f->nonce && inapoi->cheie_invelita == f->cheie_invelita &&
           inapoi->incercari_gresite == f->incercari_gresite);
}

void document(std::string_view text) {
  auto d = ziri::db::Document::deserialize(text);
  if (!d) {
    verifica(!d.error().empty());
    return;
  }
  auto inapoi = ziri::db::Document::deserialize(d->serialize());
  verifica(inapoi && *inapoi == *d);
}

void cont(std::string_view text) {
  auto c = ziri::api::Cont::deserialize(text);
  if (!c) {
    verifica(!c.error().empty());
    return;
  }
  auto inapoi = ziri::api::Cont::deserialize(c->serialize().dump());
  verifica(inapoi && *inapoi == *c);
}

void lista_server(std::string_view text) {
  auto v = cj::parseaza<nlohmann::json>(text);
  if (!v) return;
  verifica(adancime(*v) <= cj::kAdancimeMaxima);
  if (!v->is_array()) return;
  for (const auto& element : *v) {
    auto d = ziri::api::citeste_document_server(element);
    if (d) verifica(*ziri::api::citeste_document_server(element) == *d);
  }
  nlohmann::json copie = *v;  // copies recurse: safe only under the limit
  verifica(copie == *v);
}

struct Proba {
  std::string a;
  std::optional<std::string> b;
  std::int64_t c = 0;
  std::uint8_t d = 0;
  std::uint64_t e = 0;
  std::string f;

  bool operator==(const Proba&) const = default;
};

constexpr cj::CampDe<Proba> kProba[] = {
    {"a", &Proba::a}, {"b", &Proba::b, false}, {"c", &Proba::c},
    {"d", &Proba::d}, {"e", &Proba::e, false}, {"f", &Proba::f, false},
};

void inregistrare_simpla(std::string_view text) {
  std::size_t poz = 0;
  auto simplu = cj::citeste_simplu(text, poz, kProba);
  if (!simplu || !cj::doar_spatii(text, poz)) return;
  auto biblioteca = cj::citeste_inregistrare_cu_biblioteca(text, kProba, "Proba");
  verifica(biblioteca && *biblioteca == *simplu);
}

void raspuns_lista(std::string_view text) {
  auto simpla = ziri::api::citeste_lista_simpla(text);
  if (!simpla) return;
  auto v = cj::parseaza<nlohmann::json>(text);
  verifica(v && v->is_object() && v->size() == 1);
  const auto& lista = v->at("data").at("documenteDeSemnat");
  verifica(lista.is_array() && lista.size() == simpla->size());
  for (std::size_t i = 0; i < lista.size(); ++i) {
    auto d = ziri::api::citeste_document_server(lista[i]);
    verifica(d && *d == (*simpla)[i]);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* date, std::size_t n) {
  if (n < 1) return 0;
  std::string_view text(reinterpret_cast<const char*>(date + 1), n - 1);
  switch (date[0] % 6) {
    case 0:
      cheie(text);
      break;
    case 1:
      document(text);
      break;
    case 2:
      cont(text);
      break;
    case 3:
      lista_server(text);
      break;
    case 4:
      inregistrare_simpla(text);
      break;
    default:
      raspuns_lista(text);
      break;
  }
  return 0;
}
