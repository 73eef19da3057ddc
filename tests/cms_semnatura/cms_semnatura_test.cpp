/*
 * Tests construieste_cms, which builds a detached CMS SignedData from a certificate chain, the
 * signed content given as one or more byte parts, a signing time and a signer callback that
 * returns the raw signature. The fixture gives each test a fresh temporary folder and a small PKI
 * whose software signer stands in for the token. Results are checked three ways: by the openssl
 * cms verifier, by walking the DER tree with ajutor::citeste_der against exact expected encodings,
 * and by a decode and re-encode through OpenSSL. The failure tests also check whether the signer
 * callback was reached and what error text comes back.
 */
#include "cms_semnatura/cms_semnatura.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <openssl/cms.h>

#include <algorithm>
#include <array>
#include <chrono>

#include "ajutor_semnare.h"
#include "seif/dosar_temp.h"

namespace {

using namespace ziri::cms_semnatura;
using ajutor::Nod;
using std::chrono::sys_days;
using ziri::Octeti;
using namespace std::chrono_literals;

// Writes each byte as two lowercase hex digits, so expected DER can be compared as text; an empty
// span gives an empty string.
std::string hex(std::span<const std::uint8_t> o) {
  std::string r;
  for (auto b : o) r += fmt::format("{:02x}", b);
  return r;
}

// Copies the string's bytes as they are, so a UTF-8 letter such as "ț" becomes more than one byte.
Octeti octeti(std::string_view t) { return Octeti(t.begin(), t.end()); }

// The signed content as the one part it is.
std::array<std::span<const std::uint8_t>, 1> intreg(const Octeti& o) {
  // The span points into `o`, so the vector must outlive the construieste_cms call that reads it.
  return {std::span<const std::uint8_t>(o)};
}

// Members are initialised in declaration order, so the temporary folder exists before the PKI is
// made inside its path.
class Cms : public ::testing::Test {
 protected:
  ziri::teste::DosarTemp dosar;
  ajutor::Pki pki{dosar.cale()};
};

TEST_F(Cms, OpensslVerificaSemnaturaDetasataPesteOctetiiDati) {
  struct Caz {
    std::string continut;
  };
  // The cases cover empty content, text with non-ASCII letters, and 100000 bytes, each signed with
  // a real RSA key and checked by an outside verifier.
  for (const Caz& caz :
       {Caz{""}, Caz{"%PDF-1.7 conținut semnat\n"}, Caz{std::string(100000, 'x')}}) {
    Octeti date = octeti(caz.continut);
    auto cms = construieste_cms(pki.lant, intreg(date), std::chrono::system_clock::now(),
                                [&](auto b) { return pki.semneaza(b); });
    ASSERT_TRUE(cms) << cms.error().text();
    auto r = ajutor::verifica_cms(dosar.cale(), pki, *cms, date);
    EXPECT_EQ(r.cod, 0) << r.text;
    // The verifier really checks the content: one changed byte fails.
    date.push_back('!');
    // Appending one byte after signing must make the same CMS fail, which shows the verifier
    // hashes the content it is handed.
    EXPECT_NE(ajutor::verifica_cms(dosar.cale(), pki, *cms, date).cod, 0);
  }
}

// Content given in parts is signed as the parts one after another, wherever
// the cuts fall.
TEST_F(Cms, ParteleSuntSemnateCaUnSingurContinut) {
  const Octeti tot = octeti("%PDF-1.7 înainte<gaura>după\n");
  struct Caz {
    std::vector<std::size_t> taieturi;
  };
  // Each cut ends a part. For example, {3, 16, tot.size()} gives the parts [0,3), [3,16),
  // [16,size) and an empty one. {} gives one whole part, {0} puts an empty part first, and {16,
  // 16} puts an empty part in the middle.
  for (const Caz& caz : {Caz{{}}, Caz{{0}}, Caz{{16}}, Caz{{16, 16}}, Caz{{3, 16, tot.size()}}}) {
    std::vector<std::span<const std::uint8_t>> parti;
    std::size_t de_la = 0;
    // Cuts must ascend and stay within tot.size(); otherwise t - de_la underflows and subspan is
    // out of range.
    for (std::size_t t : caz.taieturi) {
      parti.push_back(std::span(tot).subspan(de_la, t - de_la));
      de_la = t;
    }
    // The remainder after the last cut is always appended, even when it is empty.
    parti.push_back(std::span(tot).subspan(de_la));
    auto cms = construieste_cms(pki.lant, parti, std::chrono::system_clock::now(),
                                [&](auto b) { return pki.semneaza(b); });
    ASSERT_TRUE(cms) << cms.error().text();
    // Verification is done over the unsplit bytes, so each cut pattern must hash the same as the
    // whole content.
    auto r = ajutor::verifica_cms(dosar.cale(), pki, *cms, tot);
    EXPECT_EQ(r.cod, 0) << r.text << " " << caz.taieturi.size();
  }
}

// Issuer (field 3) and serial (field 1) of a certificate's tbsCertificate.
std::pair<Octeti, Octeti> emitent_si_serie(const Octeti& certificat) {
  // Children 1 and 3 are the serial and the issuer only when the optional version field sits at
  // index 0, as it does in v3 certificates.
  Nod tbs = ajutor::citeste_der(certificat).copii.at(0);
  return {tbs.copii.at(3).tot, tbs.copii.at(1).tot};
}

TEST_F(Cms, StructuraSignedData) {
  Octeti date = octeti("octeții acoperiți");
  // The milliseconds here must not appear in signingTime, which the test expects at whole-second
  // precision.
  auto moment = sys_days{2026y / 3 / 5} + 8h + 4min + 9s + 750ms;
  Octeti primite, semnatura_data = octeti("semnătura tokenului");
  int apeluri = 0;
  // The callback returns fixed bytes that are not a real signature, so the test can find them
  // unchanged in the output and record exactly what it was asked to sign.
  auto cms = construieste_cms(pki.lant, intreg(date), moment, [&](std::span<const std::uint8_t> b) {
    ++apeluri;
    primite.assign(b.begin(), b.end());
    return std::expected<Octeti, std::string>(semnatura_data);
  });
  ASSERT_TRUE(cms) << cms.error().text();
  EXPECT_EQ(apeluri, 1);

  Nod ci = ajutor::citeste_der(*cms);
  ASSERT_EQ(ci.copii.size(), 2u);
  EXPECT_EQ(hex(ci.copii[0].tot), "06092a864886f70d010702");  // id-signedData
  ASSERT_EQ(ci.copii[1].tag, 0xa0);
  // The [0] wrapper holds the SignedData as its only child.
  Nod sd = ci.copii[1].copii.at(0);
  // version, digestAlgorithms, encapContentInfo, certificates, signerInfos: no crls.
  ASSERT_EQ(sd.copii.size(), 5u);
  EXPECT_EQ(hex(sd.copii[0].tot), "020101");
  EXPECT_EQ(hex(sd.copii[1].tot), "310d300b0609608648016503040201");  // sha256, no parameters
  EXPECT_EQ(hex(sd.copii[2].tot), "300b06092a864886f70d010701");      // id-data, no eContent

  ASSERT_EQ(sd.copii[3].tag, 0xa0);
  std::vector<Octeti> certificate;
  for (auto& c : sd.copii[3].copii) certificate.push_back(c.tot);
  // The certificates come out in ascending byte order whatever the order of the chain, as DER
  // requires for a SET OF.
  EXPECT_TRUE(std::is_sorted(certificate.begin(), certificate.end()));
  std::vector<Octeti> asteptate = pki.lant;
  std::sort(asteptate.begin(), asteptate.end());
  EXPECT_EQ(certificate, asteptate);

  ASSERT_EQ(sd.copii[4].tag, 0x31);
  ASSERT_EQ(sd.copii[4].copii.size(), 1u);
  Nod si = sd.copii[4].copii[0];
  ASSERT_EQ(si.copii.size(), 6u);  // no unsignedAttrs
  EXPECT_EQ(hex(si.copii[0].tot), "020101");
  // The SignerInfo names the signer by the issuer and serial of chain element 0.
  auto [emitent, serie] = emitent_si_serie(pki.lant[0]);
  ASSERT_EQ(si.copii[1].copii.size(), 2u);
  EXPECT_EQ(si.copii[1].copii[0].tot, emitent);
  EXPECT_EQ(si.copii[1].copii[1].tot, serie);
  EXPECT_EQ(hex(si.copii[2].tot), "300b0609608648016503040201");
  EXPECT_EQ(hex(si.copii[4].tot),
            "300d06092a864886f70d01010b0500");  // sha256WithRSAEncryption, NULL
  // The signature field's content is exactly the callback's return value, with nothing added.
  EXPECT_EQ(si.copii[5].continut, semnatura_data);

  // The callback got the attributes under the SET tag; the SignerInfo holds
  // the same content under [0].
  Nod atribute = si.copii[3];
  ASSERT_EQ(atribute.tag, 0xa0);
  ASSERT_FALSE(primite.empty());
  // The signature is computed over the attributes encoded as a SET (0x31) but stored under the
  // implicit [0] tag (0xa0); only the first byte may differ.
  EXPECT_EQ(primite[0], 0x31);
  EXPECT_EQ(Octeti(primite.begin() + 1, primite.end()),
            Octeti(atribute.tot.begin() + 1, atribute.tot.end()));
  ASSERT_EQ(atribute.copii.size(), 3u);
  // The three attributes are contentType, signingTime and messageDigest, and their encodings
  // appear in ascending byte order.
  EXPECT_EQ(hex(atribute.copii[0].tot), "301806092a864886f70d010903310b06092a864886f70d010701");
  EXPECT_EQ(hex(atribute.copii[1].tot),
            "301c06092a864886f70d010905310f170d" + hex(octeti("260305080409Z")));
  EXPECT_EQ(hex(atribute.copii[2].tot),
            "302f06092a864886f70d01090431220420" + hex(ajutor::sha256(date)));

  // OpenSSL's own decoder reads it and writes it back byte for byte.
  const unsigned char* p = cms->data();
  // d2i advances `p` past what it read, so `cms->data()` is copied into `p` first.
  CMS_ContentInfo* decodat = d2i_CMS_ContentInfo(nullptr, &p, static_cast<long>(cms->size()));
  ASSERT_NE(decodat, nullptr);
  unsigned char* inapoi = nullptr;
  int n = i2d_CMS_ContentInfo(decodat, &inapoi);
  EXPECT_EQ(Octeti(inapoi, inapoi + n), *cms);
  OPENSSL_free(inapoi);
  CMS_ContentInfo_free(decodat);
}

TEST_F(Cms, CertificateleLantului) {
  const Octeti& titular = pki.lant[0];
  const Octeti& intermediar = pki.lant[1];
  const Octeti& radacina = pki.lant[2];
  struct Caz {
    std::vector<Octeti> lant;
    std::vector<Octeti> asteptate;
  };
  // The cases show that the certificates set keeps duplicates, drops entries that cannot be parsed
  // (text, empty), and is sorted regardless of input order.
  Caz cazuri[] = {
      {{titular, radacina, intermediar}, {titular, intermediar, radacina}},
      {{titular, octeti("nu e certificat"), radacina}, {titular, radacina}},
      {{titular, Octeti{}}, {titular}},
      {{titular, intermediar, intermediar}, {titular, intermediar, intermediar}},
  };
  for (auto& caz : cazuri) {
    // Empty content (`{}` parts) is enough here, because only the certificates set is inspected.
    auto cms = construieste_cms(caz.lant, {}, std::chrono::system_clock::now(),
                                [&](auto b) { return pki.semneaza(b); });
    ASSERT_TRUE(cms) << cms.error().text();
    std::vector<Octeti> gasite;
    Nod ci = ajutor::citeste_der(*cms);
    for (auto& c : ci.copii[1].copii[0].copii[3].copii) gasite.push_back(c.tot);
    // The expected list is sorted because construieste_cms emits certificates in byte order.
    std::sort(caz.asteptate.begin(), caz.asteptate.end());
    EXPECT_EQ(gasite, caz.asteptate);
  }
}

TEST_F(Cms, EsecuriFaraApelulSemnatarului) {
  auto acum = std::chrono::system_clock::now();
  struct Caz {
    std::vector<Octeti> lant;
    std::chrono::system_clock::time_point moment;
    std::string text;
  };
  // An empty chain, an unreadable first element, or a first element that is not a certificate all
  // fail, even when a valid certificate follows: element 0 is taken as the signer's. A time
  // outside the range that UTCTime can hold (1950 through 2049) fails with the construction
  // prefix.
  Caz cazuri[] = {
      {{}, acum, "certificatul de pe token nu poate fi citit"},
      {{Octeti{}, pki.lant[1]}, acum, "certificatul de pe token nu poate fi citit"},
      {{octeti("0\x03garbage")}, acum, "certificatul de pe token nu poate fi citit"},
      {pki.lant, sys_days{2050y / 1 / 1}, "nu s-a putut construi semnătura: "},
      {pki.lant, sys_days{1949y / 12 / 31} + 23h + 59min + 59s,
       "nu s-a putut construi semnătura: "},
  };
  for (auto& caz : cazuri) {
    int apeluri = 0;
    auto cms = construieste_cms(caz.lant, {}, caz.moment, [&](auto) {
      ++apeluri;
      return std::expected<Octeti, std::string>(Octeti{1});
    });
    ASSERT_FALSE(cms);
    EXPECT_TRUE(cms.error().text().starts_with(caz.text)) << cms.error().text();
    // Every one of these failures is found before signing, so the token is never asked for a
    // signature.
    EXPECT_EQ(apeluri, 0);
  }
  // The last second UTCTime can hold still works.
  EXPECT_TRUE(construieste_cms(pki.lant, {}, sys_days{2049y / 12 / 31} + 23h + 59min + 59s,
                               [&](auto b) { return pki.semneaza(b); }));
}

TEST_F(Cms, TextulSemnatoruluiTreceNeschimbat) {
  // The signer's error text becomes the whole error text, with no prefix added.
  auto cms = construieste_cms(pki.lant, {}, std::chrono::system_clock::now(), [](auto) {
    return std::expected<Octeti, std::string>(std::unexpected("PIN-ul tokenului e greșit"));
  });
  ASSERT_FALSE(cms);
  EXPECT_EQ(cms.error().text(), "PIN-ul tokenului e greșit");
}

}  // namespace
