// The token's pure helpers: ids, names, dates and error texts.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/x509.h>
#include <p11-kit/pkcs11.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string_view>

#include "token/token.h"

namespace ziri::token {
namespace {

// decodeaza_id reads hex digits in pairs, in either case. An odd trailing digit is dropped ("0a1")
// and a zero byte is kept ("ff00"); the other rows pin how signs, non-hex letters and non-ASCII
// text are treated.
TEST(Functii, DecodeazaId) {
  struct Caz {
    std::string id;
    Octeti octeti;
  };
  const std::vector<Caz> cazuri{
      {"0A1b", {0x0a, 0x1b}}, {"0a1", {0x0a}}, {"zz0a", {0x0a}}, {"+a", {0x0a}}, {"", {}},
      {"ff00", {0xff, 0x00}}, {"-1", {}},      {"ă0a", {0x0a}},
  };
  for (const auto& c : cazuri) EXPECT_EQ(decodeaza_id(c.id), c.octeti) << c.id;
}

// nume_comun picks the CN value wherever it sits and trims trailing space. With no CN it gives
// back the whole text. The value ends at the first comma even after a backslash, and the backslash
// stays.
TEST(Functii, NumeComun) {
  struct Caz {
    std::string nume, cn;
  };
  const std::vector<Caz> cazuri{
      {"CN=Nume Prenume,O=Institutie,C=RO", "Nume Prenume"},
      {"C=RO,O=Școala,CN=Ștefan Țăranu", "Ștefan Țăranu"},
      {"C=RO,O=Institutie", "C=RO,O=Institutie"},
      {"CN=Popescu\\, Ion,C=RO", "Popescu\\"},
      {"C=RO, CN=Cu Spatiu ", "Cu Spatiu"},
      {"CN=,O=X", ""},
  };
  for (const auto& c : cazuri) EXPECT_EQ(nume_comun(c.nume), c.cn) << c.nume;
}

// Deleters so the key and certificate are released with OpenSSL's own free functions.
struct StergeCheie {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct StergeX509 {
  void operator()(X509* x) const { X509_free(x); }
};

struct Intrare {
  std::string tip;  // short name or dotted OID
  int fel;          // MBSTRING_UTF8, V_ASN1_BMPSTRING, ...
  std::string valoare;
  int set = 0;  // 0: a new RDN; -1: added to the previous one
};

// A self-signed certificate whose subject holds the given entries, in order.
Octeti certificat_cu(const std::vector<Intrare>& intrari) {
  // Static, so one P-256 key is made once and signs every certificate of the run.
  static std::unique_ptr<EVP_PKEY, StergeCheie> cheie(EVP_EC_gen("P-256"));
  std::unique_ptr<X509, StergeX509> x(X509_new());
  // Version value 2 is X.509 v3, as the field counts from zero.
  X509_set_version(x.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(x.get()), 7);
  // Valid from now for one hour; InfoCertificat relies on both edges.
  X509_gmtime_adj(X509_getm_notBefore(x.get()), 0);
  X509_gmtime_adj(X509_getm_notAfter(x.get()), 3600);
  X509_NAME* nume = X509_get_subject_name(x.get());
  for (const auto& i : intrari) {
    ASN1_OBJECT* obiect = OBJ_txt2obj(i.tip.c_str(), 0);
    X509_NAME_ENTRY* e = X509_NAME_ENTRY_create_by_OBJ(
        nullptr, obiect, i.fel, reinterpret_cast<const unsigned char*>(i.valoare.data()),
        static_cast<int>(i.valoare.size()));
    // Location -1 appends the entry at the end of the name.
    X509_NAME_add_entry(nume, e, -1, i.set);
    X509_NAME_ENTRY_free(e);
    ASN1_OBJECT_free(obiect);
  }
  // Issuer equals subject, so the certificate is self-signed and its issuer text matches its
  // holder's.
  X509_set_issuer_name(x.get(), nume);
  X509_set_pubkey(x.get(), cheie.get());
  X509_sign(x.get(), cheie.get(), EVP_sha256());
  unsigned char* der = nullptr;
  // With a null output pointer, i2d_X509 allocates the DER buffer itself, which is freed below
  // with OPENSSL_free.
  int n = i2d_X509(x.get(), &der);
  Octeti octeti(der, der + n);
  OPENSSL_free(der);
  return octeti;
}

// subiect_certificat prints RDNs last first: entries added CN, O, C come out as "C=RO,...,CN=...".
// It joins a multi-valued RDN with "+", and backslash-escapes special characters, a leading '#' or
// space and a trailing space. Control bytes become \XX. A BMPString value, or an attribute with no
// short name, is written as dotted OID=#hex of its DER.
TEST(Functii, TextulNumelui) {
  struct Caz {
    std::vector<Intrare> intrari;
    std::string text;
  };
  const std::string bmp("\x00\x41\x01\x03", 4);  // "Aă" in UTF-16BE
  const std::vector<Caz> cazuri{
      {{{"CN", MBSTRING_UTF8, "Ștefan Țăranu"},
        {"O", MBSTRING_UTF8, "Școala"},
        {"C", MBSTRING_ASC, "RO"}},
       "C=RO,O=Școala,CN=Ștefan Țăranu"},
      {{{"CN", MBSTRING_UTF8, "a,b+c\"d;e<f>g\\h"}}, "CN=a\\,b\\+c\\\"d\\;e\\<f\\>g\\\\h"},
      {{{"CN", MBSTRING_UTF8, "#x "}}, "CN=\\#x\\ "},
      {{{"CN", MBSTRING_UTF8, " y"}}, "CN=\\ y"},
      {{{"CN", MBSTRING_UTF8,
         std::string("a\x01"
                     "b",
                     3)}},
       "CN=a\\01b"},
      {{{"CN", MBSTRING_UTF8, "Unu"}, {"OU", MBSTRING_UTF8, "Doi", -1}}, "CN=Unu+OU=Doi"},
      {{{"CN", V_ASN1_BMPSTRING, bmp}}, "2.5.4.3=#1e0400410103"},
      {{{"1.2.3.4", MBSTRING_UTF8, "x"}}, "1.2.3.4=#0c0178"},
  };
  for (const auto& c : cazuri) {
    auto der = certificat_cu(c.intrari);
    EXPECT_EQ(subiect_certificat(der).value_or("<none>"), c.text);
  }
  // Two bytes that are no certificate give no value.
  EXPECT_FALSE(subiect_certificat(Octeti{0x30, 0x00}));
}

// The tests also run in the users' zone (the entries with that suffix): a
// zone the system does not know would silently be UTC and test nothing.
TEST(Functii, ZonaCerutaEsteCunoscuta) {
  // An unset or empty TZ leaves nothing to check.
  const char* zona = std::getenv("TZ");
  if (zona == nullptr || *zona == '\0') return;
  ASSERT_TRUE(std::filesystem::exists(std::filesystem::path("/usr/share/zoneinfo") / zona))
      << zona << " (tzdata)";
  if (std::string_view(zona) == "Europe/Bucharest") {
    const std::time_t acum = std::time(nullptr);
    std::tm local{};
    // localtime_r follows TZ; tm_gmtoff is the local offset east of UTC, in seconds.
    localtime_r(&acum, &local);
    EXPECT_GE(local.tm_gmtoff, 2 * 3600);  // EET, or EEST in summer
  }
}

// info_certificat gives the id as lowercase hex of the id bytes, and holder and issuer by CN. The
// start date comes in data_certificat's form, and expiry is judged against the time passed in.
TEST(Functii, InfoCertificat) {
  auto der = certificat_cu({{"CN", MBSTRING_UTF8, "Ana"}});
  auto acum = std::chrono::system_clock::now();
  auto info = info_certificat(der, Octeti{0xab, 0x01}, acum);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->id, "ab01");
  EXPECT_EQ(info->titular, "Ana");
  EXPECT_EQ(info->emitent, "Ana");
  EXPECT_EQ(info->valabil_de_la, data_certificat(acum));
  EXPECT_FALSE(info->expirat);  // notAfter is one hour from now
  // Two hours on is past notAfter.
  EXPECT_TRUE(info_certificat(der, {}, acum + std::chrono::hours(2))->expirat);
  EXPECT_EQ(info_certificat(der, {}, acum)->id, "");

  // DER with a trailing byte and empty input are both rejected.
  auto cu_coada = der;
  cu_coada.push_back(0);
  EXPECT_FALSE(info_certificat(cu_coada, {}));
  EXPECT_FALSE(info_certificat(Octeti{}, {}));

  using namespace std::chrono;
  // Day, month and four-digit year with leading zeros; the time of day is dropped even at 23:59.
  EXPECT_EQ(data_certificat(sys_days(2026y / March / 5) + hours(23) + minutes(59)), "05.03.2026");
}

// Known return codes get a plain message. Others read "eroare la token: <function>: <name> (eight
// hex digits)", with a vendor-defined code shown as CKR_VENDOR_DEFINED plus its offset. A failure
// with no code shows its own text.
TEST(Functii, EroriPkcs11) {
  struct Caz {
    EsecPkcs11 esec;
    std::string text;
  };
  const std::vector<Caz> cazuri{
      {{"C_Login", CKR_PIN_INCORRECT, {}}, "PIN-ul tokenului e greșit"},
      {{"C_Login", CKR_PIN_LOCKED, {}},
       "PIN-ul tokenului e blocat; deblocați-l cu aplicația furnizorului"},
      {{"C_Sign", CKR_TOKEN_NOT_PRESENT, {}}, "tokenul nu e introdus în calculator"},
      {{"C_Sign", CKR_DEVICE_REMOVED, {}},
       "eroare la token: C_Sign: CKR_DEVICE_REMOVED (0x00000032)"},
      {{"C_OpenSession", 0x80000001UL, {}},
       "eroare la token: C_OpenSession: CKR_VENDOR_DEFINED+0x1 (0x80000001)"},
      {{"C_Sign", std::nullopt, "fără răspuns"}, "eroare la token: C_Sign: fără răspuns"},
  };
  for (const auto& c : cazuri) EXPECT_EQ(eroare_token_din_pkcs11(c.esec).text(), c.text);

  EXPECT_EQ((EroareToken{EroareToken::DriverNeincarcat{"x.so: lipsă"}}.text()),
            "driverul tokenului nu a putut fi încărcat (x.so: lipsă)");
  EXPECT_EQ((EroareToken{EroareToken::FaraCertificat{}}.text()),
            "pe token nu s-a găsit niciun certificat de semnătură");
}

// valoare_atribut needs a CKA_VALUE entry and takes the first of duplicates.
TEST(Functii, ValoareAtribut) {
  EXPECT_FALSE(valoare_atribut({{CKA_ID, {1}}}));
  EXPECT_EQ(valoare_atribut({{CKA_ID, {1}}, {CKA_VALUE, {2}}, {CKA_VALUE, {3}}}), Octeti{2});
}

}  // namespace
}  // namespace ziri::token
