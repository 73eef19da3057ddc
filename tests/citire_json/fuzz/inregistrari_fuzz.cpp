// The JSON record readers on arbitrary text: the first byte picks the key
// file, the stored document, the stored account or a server document list.
// None may crash; what one reads must write back and read again the same;
// a value read whole is never deeper than the limit.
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* date, std::size_t n) {
  if (n < 1) return 0;
  std::string_view text(reinterpret_cast<const char*>(date + 1), n - 1);
  switch (date[0] % 4) {
    case 0:
      cheie(text);
      break;
    case 1:
      document(text);
      break;
    case 2:
      cont(text);
      break;
    default:
      lista_server(text);
      break;
  }
  return 0;
}
