#include <array>
#include <optional>

#include "api/api.h"
#include "citire_json/citire_json.h"

namespace ziri::api {

namespace {

constexpr std::array<std::string_view, 5> campuri{"id", "nume", "email", "rol", "institutie"};

std::string* camp(Cont& c, std::size_t i) {
  std::array<std::string*, 5> toate{&c.id, &c.nume, &c.email, &c.rol, &c.institutie};
  return toate[i];
}

// Strict reader of a stored Cont. nlohmann's DOM keeps the last of two equal
// keys; the stored record must refuse them, so the events are read directly.
class CititorCont final : public nlohmann::json_sax<Json> {
 public:
  Cont cont;
  std::optional<std::string> eroare;

  bool null() override { return valoare(Json(nullptr)); }
  bool boolean(bool v) override { return valoare(Json(v)); }
  bool number_integer(number_integer_t v) override { return valoare(Json(v)); }
  bool number_unsigned(number_unsigned_t v) override { return valoare(Json(v)); }
  bool number_float(number_float_t v, const string_t&) override { return valoare(Json(v)); }
  bool binary(binary_t&) override { return refuza("invalid type: byte array, expected a string"); }

  bool string(string_t& v) override {
    if (adancime_ == 1 && tinta_) {
      *tinta_ = std::move(v);
      tinta_ = nullptr;
      return true;
    }
    return valoare(Json(v));
  }

  bool start_object(std::size_t) override {
    if (!valoare(Json::object())) return false;
    if (adancime_ == 0) forma_ = Forma::obiect;
    ++adancime_;
    return true;
  }

  bool key(string_t& k) override {
    if (adancime_ != 1) return true;
    tinta_ = nullptr;
    for (std::size_t i = 0; i < campuri.size(); ++i) {
      if (k != campuri[i]) continue;
      if (vazut_[i]) return refuza(fmt::format("duplicate field `{}`", k));
      vazut_[i] = true;
      tinta_ = camp(cont, i);
    }
    return true;
  }

  bool end_object() override { return inchide(); }

  bool start_array(std::size_t) override {
    if (!valoare(Json::array())) return false;
    if (adancime_ == 0) forma_ = Forma::lista;
    ++adancime_;
    return true;
  }

  bool end_array() override { return inchide(); }

  bool parse_error(std::size_t pozitie, const std::string&, const nlohmann::detail::exception& ex) override {
    if (!eroare) eroare = fmt::format("{} (byte {})", ex.what(), pozitie);
    return false;
  }

 private:
  enum class Forma { niciuna, obiect, lista };

  // Every value, at the depth where it starts.
  bool valoare(const Json& v) {
    if (adancime_ == 0) {
      if (v.is_object() || v.is_array()) return true;
      return refuza(citire_json::tip_invalid(v, "struct Cont"));
    }
    if (adancime_ != 1) return true;  // inside a skipped value
    if (forma_ == Forma::lista) {
      if (elemente_ >= campuri.size()) {
        ++elemente_;
        return refuza(fmt::format("invalid length {}, expected 5 elements in sequence", elemente_));
      }
      if (!v.is_string()) return refuza(citire_json::tip_invalid(v, "a string"));
      *camp(cont, elemente_++) = v.get<std::string>();
      return true;
    }
    if (tinta_) return refuza(citire_json::tip_invalid(v, "a string"));
    return true;  // value of an unknown key
  }

  bool inchide() {
    --adancime_;
    if (adancime_ != 0) return true;
    if (forma_ == Forma::lista) {
      if (elemente_ < campuri.size())
        return refuza(
            fmt::format("invalid length {}, expected struct Cont with 5 elements", elemente_));
      return true;
    }
    for (std::size_t i = 0; i < campuri.size(); ++i)
      if (!vazut_[i]) return refuza(fmt::format("missing field `{}`", campuri[i]));
    return true;
  }

  bool refuza(std::string text) {
    if (!eroare) eroare = std::move(text);
    return false;
  }

  int adancime_ = 0;
  Forma forma_ = Forma::niciuna;
  std::size_t elemente_ = 0;
  std::array<bool, 5> vazut_{};
  std::string* tinta_ = nullptr;
};

}  // namespace

Json Cont::serialize() const {
  Json j = Json::object();
  j["id"] = id;
  j["nume"] = nume;
  j["email"] = email;
  j["rol"] = rol;
  j["institutie"] = institutie;
  return j;
}

std::expected<Cont, std::string> Cont::deserialize(std::string_view text) {
  CititorCont cititor;
  bool reusit = false;
  try {
    reusit = Json::sax_parse(text, &cititor, Json::input_format_t::json, true);
  } catch (const std::exception& ex) {
    if (!cititor.eroare) cititor.eroare = ex.what();
  }
  if (!reusit || cititor.eroare)
    return std::unexpected(cititor.eroare.value_or("invalid JSON"));
  return std::move(cititor.cont);
}

Json RezultatAutentificare::serialize() const {
  Json j = Json::object();
  if (auto* n = std::get_if<Necesita2FA>(&valoare)) {
    j["fel"] = "Necesita2FA";
    j["metoda"] = n->metoda;
    j["mesaj"] = n->mesaj;
  } else {
    const auto& a = std::get<Autentificat>(valoare);
    j["fel"] = "Autentificat";
    j["token"] = a.token;
    j["cont"] = a.cont.serialize();
  }
  return j;
}

}  // namespace ziri::api
