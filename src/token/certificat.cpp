// Certificates as the page sees them, and the RFC 4514 name text. OpenSSL's
// own name printer escapes UTF-8 and would garble Romanian names, so the text
// is formed here from the decoded attributes.
#include <fmt/format.h>
#include <openssl/objects.h>
#include <openssl/x509.h>

#include <cctype>
#include <ctime>
#include <memory>

#include "proprietar/x509.h"
#include "token/intern.h"
#include "token/text.h"

namespace ziri::token {

namespace {

// Two lowercase hex digits per byte with no separator, so the bytes 0A FF give "0aff" and an empty
// span gives an empty string.
std::string in_hex(std::span<const std::uint8_t> octeti) {
  std::string text;
  text.reserve(octeti.size() * 2);
  for (auto o : octeti) text += fmt::format("{:02x}", o);
  return text;
}

// Builds the DER length octets for a content of n bytes. Below 0x80 the length is the single byte
// itself. Otherwise a 0x80|count byte comes first, followed by n's big-endian bytes with no
// leading zeros. So 5 gives 05, 200 gives 81 C8, and 300 gives 82 01 2C.
std::string lungime_der(std::size_t n) {
  if (n < 0x80) return std::string(1, static_cast<char>(n));
  std::string octeti;
  for (; n; n >>= 8) octeti.insert(octeti.begin(), static_cast<char>(n & 0xFF));
  return std::string(1, static_cast<char>(0x80 | octeti.size())) + octeti;
}

std::string valoare_scapata(std::string_view v) {
  std::string text;
  for (std::size_t i = 0; i < v.size(); ++i) {
    auto c = static_cast<unsigned char>(v[i]);
    // A space counts as an edge at either end, but '#' only at the start. A value made of one
    // space is still escaped once.
    bool margine = (i == 0 && (c == ' ' || c == '#')) || (i + 1 == v.size() && c == ' ');
    // This test comes first, so a control byte at an edge gets the hex form: a leading tab gives
    // "\09", not a backslash before the raw byte.
    if (c < 0x20 || c == 0x7F) {
      text += fmt::format("\\{:02X}", c);
    } else if (margine || c == ',' || c == '+' || c == '"' || c == ';' || c == '<' || c == '>' ||
               c == '\\') {
      text.push_back('\\');
      text.push_back(static_cast<char>(c));
    } else {
      text.push_back(static_cast<char>(c));
    }
  }
  return text;
}

// Writes one attribute as TYPE=value. A type OpenSSL can name, holding one of the four string
// types below, gives the uppercased short name and the escaped text. Anything else gives the
// dotted OID, then '#', then the hex of a DER TLV rebuilt from the value.
std::string text_atribut(const X509_NAME_ENTRY* intrare) {
  const ASN1_OBJECT* tip = X509_NAME_ENTRY_get_object(intrare);
  const ASN1_STRING* valoare = X509_NAME_ENTRY_get_data(intrare);
  std::string_view octeti(reinterpret_cast<const char*>(ASN1_STRING_get0_data(valoare)),
                          static_cast<std::size_t>(ASN1_STRING_length(valoare)));
  int fel = ASN1_STRING_type(valoare);
  int nid = OBJ_obj2nid(tip);
  const char* scurt = nid != NID_undef ? OBJ_nid2sn(nid) : nullptr;
  // Only these string types are read as text. A BMPString or UniversalString value, for instance,
  // falls through to the hex form.
  bool text = fel == V_ASN1_PRINTABLESTRING || fel == V_ASN1_UTF8STRING ||
              fel == V_ASN1_IA5STRING || fel == V_ASN1_T61STRING;
  if (scurt && text) {
    std::string nume(scurt);
    for (auto& c : nume) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return nume + "=" + valoare_scapata(octeti);
  }
  char punctat[128];
  OBJ_obj2txt(punctat, sizeof punctat, tip, 1);
  // The tag byte is the low five bits of the string type, which is the universal tag number for
  // these types. A BMPString (30) with 4 content bytes becomes "1e04" followed by those 4 bytes in
  // hex.
  std::string der(1, static_cast<char>(fel & 0x1F));
  der += lungime_der(octeti.size());
  der += octeti;
  return fmt::format("{}=#{}", punctat,
                     in_hex({reinterpret_cast<const std::uint8_t*>(der.data()), der.size()}));
}

// RDNs in reverse order of their encoding, "," between them, "+" inside one.
std::string text_nume(const X509_NAME* nume) {
  std::vector<std::string> rdn;
  int set_curent = -1;
  for (int i = 0; i < X509_NAME_entry_count(nume); ++i) {
    const X509_NAME_ENTRY* intrare = X509_NAME_get_entry(nume, i);
    int set = X509_NAME_ENTRY_set(intrare);
    // Entries of one multi-valued RDN share a set number. A new set number starts a new RDN, and
    // the same number joins the entry with '+'. So sets 0, 1, 1 holding C, O, OU give ["C=..",
    // "O=..+OU=.."].
    if (rdn.empty() || set != set_curent) {
      rdn.emplace_back();
      set_curent = set;
    } else {
      rdn.back() += "+";
    }
    rdn.back() += text_atribut(intrare);
  }
  std::string text;
  for (auto it = rdn.rbegin(); it != rdn.rend(); ++it) {
    if (!text.empty()) text += ",";
    text += *it;
  }
  return text;
}

// A null time, or one OpenSSL cannot parse, gives none. The broken-down time is UTC, which is why
// timegm is used rather than mktime.
std::optional<std::chrono::system_clock::time_point> moment_asn1(const ASN1_TIME* t) {
  std::tm tm{};
  if (!t || ASN1_TIME_to_tm(t, &tm) != 1) return std::nullopt;
  return std::chrono::system_clock::from_time_t(timegm(&tm));
}

bool hex(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

// Only called after hex() has accepted c; 'B' and 'b' both give 11.
int cifra(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  return std::tolower(static_cast<unsigned char>(c)) - 'a' + 10;
}

}  // namespace

// None when the bytes do not decode as a certificate; otherwise the subject as built by text_nume.
std::optional<std::string> subiect_certificat(std::span<const std::uint8_t> der) {
  auto cert = decodeaza_certificat(der);
  if (!cert) return std::nullopt;
  return text_nume(X509_get_subject_name(cert.get()));
}

std::optional<std::string> emitent_certificat(std::span<const std::uint8_t> der) {
  auto cert = decodeaza_certificat(der);
  if (!cert) return std::nullopt;
  return text_nume(X509_get_issuer_name(cert.get()));
}

// Splits the name at each comma and returns what follows "CN=" in the first trimmed piece that
// starts with it. When no piece does, the whole name comes back. So "CN=Test,O=Exemplu" gives
// "Test", and "O=Exemplu,C=RO" gives itself.
std::string nume_comun(std::string_view nume) {
  std::size_t inceput = 0;
  // The loop also runs when inceput equals the size, so the last piece is checked. An empty name
  // gives one empty piece and is returned as it is.
  while (inceput <= nume.size()) {
    auto sfarsit = nume.find(',', inceput);
    if (sfarsit == std::string_view::npos) sfarsit = nume.size();
    auto bucata = text::fara_spatii(nume.substr(inceput, sfarsit - inceput));
    if (bucata.size() > 2 && bucata.starts_with("CN=")) return std::string(bucata.substr(3));
    inceput = sfarsit + 1;
  }
  return std::string(nume);
}

// Formats the moment as dd.mm.yyyy in UTC, so the shown day does not shift with the local time
// zone.
std::string data_certificat(std::chrono::system_clock::time_point moment) {
  std::time_t t = std::chrono::system_clock::to_time_t(moment);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char text[32];
  std::strftime(text, sizeof text, "%d.%m.%Y", &tm);
  return text;
}

// Decodes the certificate once and fills in the page's view of it. Both validity bounds must
// parse, or the result is none. Names are cut down to their CN. At a notAfter equal to acum, the
// certificate is neither expired nor not yet valid.
std::optional<InfoCertificat> info_certificat(std::span<const std::uint8_t> der,
                                              std::span<const std::uint8_t> id,
                                              std::chrono::system_clock::time_point acum) {
  auto cert = decodeaza_certificat(der);
  if (!cert) return std::nullopt;
  auto de_la = moment_asn1(X509_get0_notBefore(cert.get()));
  auto pana_la = moment_asn1(X509_get0_notAfter(cert.get()));
  if (!de_la || !pana_la) return std::nullopt;
  InfoCertificat info;
  // The id is kept as lowercase hex; decodeaza_id turns it back into bytes for the key and
  // certificate searches.
  info.id = in_hex(id);
  info.titular = nume_comun(text_nume(X509_get_subject_name(cert.get())));
  info.emitent = nume_comun(text_nume(X509_get_issuer_name(cert.get())));
  info.valabil_de_la = data_certificat(*de_la);
  info.valabil_pana_la = data_certificat(*pana_la);
  info.expirat = *pana_la < acum;
  info.inca_nevalabil = acum < *de_la;
  info.inceput = *de_la;
  info.sfarsit = *pana_la;
  info.der.assign(der.begin(), der.end());
  return info;
}

// Reads the text two characters at a time. A pair of hex digits gives one byte, '+' followed by
// one digit gives that digit's value, and any other pair is skipped. So "0aff" gives 0A FF, "+7"
// gives 07, and "zz0a" gives 0A; an odd last character is dropped.
Octeti decodeaza_id(std::string_view id) {
  Octeti octeti;
  for (std::size_t i = 0; i + 2 <= id.size(); i += 2) {
    // A pair is skipped when its first byte, or the byte just after it, is a UTF-8 continuation
    // byte.
    if (!text::inceput_de_caracter(id, i) || !text::inceput_de_caracter(id, i + 2)) continue;
    char a = id[i], b = id[i + 1];
    if (hex(a) && hex(b))
      octeti.push_back(static_cast<std::uint8_t>(cifra(a) * 16 + cifra(b)));
    else if (a == '+' && hex(b))
      octeti.push_back(static_cast<std::uint8_t>(cifra(b)));
  }
  return octeti;
}

// Returns the bytes of the first CKA_VALUE attribute in the list, or none if there is none. An
// empty value still counts as present.
std::optional<Octeti> valoare_atribut(const std::vector<Atribut>& atribute) {
  for (const auto& a : atribute)
    if (a.tip == CKA_VALUE) return a.valoare;
  return std::nullopt;
}

// The time points inceput and sfarsit are not written. The DER goes out as an array of byte
// numbers.
void to_json(Json& j, const InfoCertificat& c) {
  j = Json::object();
  j["id"] = c.id;
  j["titular"] = c.titular;
  j["emitent"] = c.emitent;
  j["valabil_de_la"] = c.valabil_de_la;
  j["valabil_pana_la"] = c.valabil_pana_la;
  j["expirat"] = c.expirat;
  j["inca_nevalabil"] = c.inca_nevalabil;
  auto der = Json::array();
  for (auto o : c.der) der.push_back(o);
  j["der"] = std::move(der);
}

}  // namespace ziri::token
