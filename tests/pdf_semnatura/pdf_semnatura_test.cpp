/*
 * End-to-end tests of semneaza_pdf and verifica_criptarea. Inputs come from fixturi, from
 * hand-damaged copies and from a public PDF corpus. The fixture's signer callback builds a real
 * CMS with the test PKI and counts its calls, so a test can check that a refusal came before any
 * signing. verifica checks each result with qpdf --check, pdfsig and openssl: every signature is
 * valid, and the newest one's ByteRange covers the whole file except the reserved hole. Other
 * tests reload results with qpdf to compare objects before and after, render the visible box with
 * pdftoppm, or sign after pdfsig acting as a second signer. When a required tool or the corpus is
 * missing, a test is skipped, or fails when CI is "true".
 */
#include "pdf_semnatura/pdf_semnatura.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFWriter.hh>
#include <random>
#include <regex>
#include <set>

#include "ajutor_semnare.h"
#include "cms_semnatura/cms_semnatura.h"
#include "fixturi.h"
#include "seif/dosar_temp.h"

namespace {

using namespace ziri::pdf_semnatura;
using ajutor::Octeti;
using OH = QPDFObjectHandle;
namespace fs = std::filesystem;

// 32770 = 2 delimiters + 32768 hex digits, room for at most 16384 CMS bytes;
// LocRezervatSiTextulSemnatarului checks that 16384 fits and 16385 is refused.
constexpr std::size_t kGaura = 32770;  // the reserved hex string with < and >

// The name has diacritics so the tests can see how they are rendered: in /V /Name they read back
// without them. The last field is the PDF date compared against /M.
InfoSemnatura info_test() {
  return {"Ștefan Țăranu", "", "CJRAE Iași", "05.03.2026 10:04", "D:20260305100409+02'00'"};
}

std::unique_ptr<QPDF> incarca(const Octeti& pdf) {
  auto q = std::make_unique<QPDF>();
  // Warnings are silenced so damaged inputs print nothing; avertismente still counts them through
  // numWarnings.
  q->setSuppressWarnings(true);
  q->processMemoryFile("test", reinterpret_cast<const char*>(pdf.data()), pdf.size());
  return q;
}

int cel_mai_mare_obiect(const Octeti& pdf) {
  auto q = incarca(pdf);
  int n = 0;
  // The highest object number in the xref table. The signer's new objects are expected to take the
  // numbers just above it.
  for (auto& [og, _] : q->getXRefTable()) n = std::max(n, og.getObj());
  return n;
}

// One signature field as read back: its /T, its four /ByteRange integers and its /Contents bytes.
struct Semnatura {
  std::string camp;
  std::vector<long long> interval;
  Octeti cms;  // without the padding zeros
};

// The signature fields: widgets on the pages that the form's `Fields` lacks
// (some signers leave theirs out), then those of `Fields` in its order.
std::vector<Semnatura> semnaturi(const Octeti& pdf) {
  auto q = incarca(pdf);
  std::vector<OH> gasite, din_formular;
  OH campuri = q->getRoot().getKey("/AcroForm").getKey("/Fields");
  if (campuri.isArray()) din_formular = campuri.getArrayAsVector();
  std::set<QPDFObjGen> in_formular;
  for (auto& c : din_formular) in_formular.insert(c.getObjGen());
  for (OH pagina : q->getAllPages()) {
    OH adnotari = pagina.getKey("/Annots");
    if (!adnotari.isArray()) continue;
    // Only indirect annotations can be matched by object number against Fields. Widgets already
    // listed in Fields are skipped here so that each field appears only once.
    for (auto& a : adnotari.getArrayAsVector())
      if (a.isIndirect() && !in_formular.contains(a.getObjGen())) gasite.push_back(a);
  }
  // The Fields entries come last and in order, so a newly appended field ends up at the back;
  // verifica treats gasite.back() as the newest signature.
  gasite.insert(gasite.end(), din_formular.begin(), din_formular.end());
  std::vector<Semnatura> rezultat;
  for (auto& c : gasite) {
    // Links and non-signature widgets are dropped.
    if (!c.getKey("/FT").isNameAndEquals("/Sig")) continue;
    Semnatura s;
    s.camp = c.getKey("/T").getUTF8Value();
    OH v = c.getKey("/V");
    for (auto& x : v.getKey("/ByteRange").getArrayAsVector()) s.interval.push_back(x.getIntValue());
    std::string continut = v.getKey("/Contents").getStringValue();
    Octeti brut(continut.begin(), continut.end());
    // Ours is DER; a peer's may be BER of indefinite length, which openssl
    // reads with the padding after it.
    s.cms = s.camp.starts_with("SemnaturaZULVO") ? ajutor::citeste_der(brut, true).tot : brut;
    rezultat.push_back(std::move(s));
  }
  return rezultat;
}

Octeti acoperit(const Octeti& pdf, const std::vector<long long>& i) {
  // Joins the two ranges [i0, i0+i1) and [i2, i2+i3). For example, [0 100 32870 50] gives bytes
  // 0–99 followed by 32870–32919. The caller must pass four in-bounds values; verifica asserts
  // that there are four.
  Octeti r(pdf.begin() + i[0], pdf.begin() + i[0] + i[1]);
  r.insert(r.end(), pdf.begin() + i[2], pdf.begin() + i[2] + i[3]);
  return r;
}

// messageDigest out of the CMS: signerInfo, signedAttrs, third attribute.
Octeti rezumat_mesaj(const Octeti& cms) {
  auto ci = ajutor::citeste_der(cms);
  // The indexes assume SignedData carries its certificates, so signerInfos is its fifth child and
  // the signed attributes are the fourth child of the signer. Any other layout throws from at().
  auto& atribute = ci.copii.at(1).copii.at(0).copii.at(4).copii.at(0).copii.at(3);
  // The attribute's second child is its value set; the first value is the OCTET STRING whose
  // content is the digest.
  return atribute.copii.at(2).copii.at(1).copii.at(0).continut;
}

// Each test gets its own temporary folder and a PKI inside it. `apeluri` counts signer invocations
// so refusal tests can check that it stays 0.
class Pdf : public ::testing::Test {
 protected:
  ziri::teste::DosarTemp dosar;
  // Built from dosar, so it relies on dosar being declared, and therefore initialized, before it.
  ajutor::Pki pki{dosar.cale()};
  int apeluri = 0;

  ConstruiesteSemnatura semnatar() {
    // The callback captures `this`, so it is valid only while the fixture lives. `b` holds the
    // covered byte spans in file order.
    return [this](std::span<const std::span<const std::uint8_t>> b)
               -> std::expected<Octeti, std::string> {
      ++apeluri;
      auto cms =
          ziri::cms_semnatura::construieste_cms(pki.lant, b, std::chrono::system_clock::now(),
                                                [this](auto x) { return pki.semneaza(x); });
      // A CMS error is turned into its text to fit the std::expected type the callback must
      // return.
      if (!cms) return std::unexpected(cms.error().text());
      return *cms;
    };
  }

  Octeti semneaza(const Octeti& pdf, const InfoSemnatura& info = info_test()) {
    auto r = semneaza_pdf(pdf, info, semnatar());
    // The failure is recorded but the test keeps going with empty bytes; callers then assert that
    // the result is not empty.
    if (!r) ADD_FAILURE() << r.error().text();
    return r.value_or(Octeti{});
  }

  // qpdf --check, pdfsig (every signature valid, the last one covering the
  // whole file but its hole) and openssl cms for every signature.
  // `qpdf_curat`: false where the signed input itself fails qpdf --check.
  void verifica(const Octeti& pdf, std::size_t cate, bool qpdf_curat = true) {
    fs::path cale = dosar.cale() / "semnat.pdf";
    ajutor::scrie(cale, pdf);
    // qpdf --check exits 0 only for a clean file; 3 means warnings.
    auto check = ajutor::ruleaza("qpdf --check '" + cale.string() + "'");
    if (qpdf_curat) {
      EXPECT_EQ(check.cod, 0) << check.text;
    }
    auto sig = ajutor::ruleaza("pdfsig '" + cale.string() + "'");
    EXPECT_EQ(sig.cod, 0) << sig.text;
    std::vector<std::string> blocuri;
    // Splits pdfsig's report into one block per "Signature #" header. The last block runs to the
    // end because substr is given npos.
    for (std::size_t p = sig.text.find("Signature #"); p != std::string::npos;) {
      std::size_t q = sig.text.find("Signature #", p + 1);
      blocuri.push_back(sig.text.substr(p, q == std::string::npos ? q : q - p));
      p = q;
    }
    ASSERT_EQ(blocuri.size(), cate) << sig.text;
    auto gasite = semnaturi(pdf);
    ASSERT_EQ(gasite.size(), cate);
    // Only the newest signature covers the whole file.
    for (std::size_t i = 0; i < cate; ++i) {
      EXPECT_NE(blocuri[i].find("Signature Validation: Signature is Valid."), std::string::npos)
          << blocuri[i];
      bool total = blocuri[i].find("- Total document signed") != std::string::npos;
      // The trailing \n keeps "SemnaturaZULVO" from also matching "SemnaturaZULVO 2". Exactly the
      // newest field's block must say the whole document is signed.
      bool cea_noua = blocuri[i].find("- Signature Field Name: " + gasite.back().camp + "\n") !=
                      std::string::npos;
      EXPECT_EQ(total, cea_noua) << blocuri[i];
    }
    for (auto& s : gasite) {
      ASSERT_EQ(s.interval.size(), 4u);
      Octeti date = acoperit(pdf, s.interval);
      // The peer's CMS lays its attributes out its own way.
      if (s.camp.starts_with("SemnaturaZULVO")) {
        // For our own CMS, the signed messageDigest must equal the SHA-256 of the covered bytes.
        EXPECT_EQ(rezumat_mesaj(s.cms), ajutor::sha256(date));
      }
      // Every signature, ours or the peer's, must verify against exactly the bytes its ByteRange
      // covers.
      auto r = ajutor::verifica_cms(dosar.cale(), pki, s.cms, date);
      EXPECT_EQ(r.cod, 0) << s.camp << ": " << r.text;
    }
    auto& ultima = gasite.back().interval;
    long long l = static_cast<long long>(pdf.size());
    // The last range must start at 0, skip exactly kGaura bytes and end at the file's end. For
    // example, [0 1000 33770 200] requires a file of 33970 bytes, with '<' at byte 1000 and '>' at
    // byte 33769.
    EXPECT_EQ(ultima[0], 0);
    EXPECT_EQ(ultima[2], ultima[1] + static_cast<long long>(kGaura));
    EXPECT_EQ(ultima[2] + ultima[3], l);
    EXPECT_EQ(pdf[ultima[1]], '<');
    EXPECT_EQ(pdf[ultima[2] - 1], '>');
  }
};

// Joins each element's unparsed form with ';', for example "5 0 R;9 0 R;", so comparing these
// strings also compares order and directness.
std::string referinte(OH tablou) {
  std::string r;
  for (auto& e : tablou.getArrayAsVector()) r += e.unparse() + ";";
  return r;
}

// The form of the cross-reference section that the file's last startxref names.
std::string forma_xref(const Octeti& pdf) {
  std::string t(pdf.begin(), pdf.end());
  std::size_t p = t.rfind("startxref");
  std::size_t poz = std::stoul(t.substr(p + 9));
  // Any target other than an "xref" keyword counts as a stream.
  return t.compare(poz, 4, "xref") == 0 ? "tabel" : "flux";
}

// The trailer's /ID of the update: the first half kept, a new second half.
void id_actualizat(const Octeti& vechi, const Octeti& nou) {
  OH id_vechi = incarca(vechi)->getTrailer().getKey("/ID"),
     id_nou = incarca(nou)->getTrailer().getKey("/ID");
  ASSERT_TRUE(id_vechi.isArray());
  ASSERT_TRUE(id_nou.isArray());
  ASSERT_EQ(id_nou.getArrayNItems(), 2);
  EXPECT_EQ(id_nou.getArrayItem(0).getStringValue(), id_vechi.getArrayItem(0).getStringValue());
  EXPECT_NE(id_nou.getArrayItem(1).getStringValue(), id_vechi.getArrayItem(1).getStringValue());
  // The new second half must be 16 bytes long.
  EXPECT_EQ(id_nou.getArrayItem(1).getStringValue().size(), 16u);
}

bool are_prefixul(const Octeti& tot, const Octeti& prefix) {
  // Strictly longer, so an output identical to its input does not count.
  return tot.size() > prefix.size() && std::equal(prefix.begin(), prefix.end(), tot.begin());
}

// The tools a test needs: missing ones fail it under CI and skip it elsewhere.
bool unelte_lipsa(std::initializer_list<const char*> unelte) {
  std::string lipsa;
  // Each tool is looked up through the shell's `command -v`; the missing names are collected for
  // the message.
  for (const char* u : unelte)
    if (ajutor::ruleaza(fmt::format("command -v {}", u)).cod != 0) lipsa += std::string(" ") + u;
  if (lipsa.empty()) return false;
  const char* ci = std::getenv("CI");
  // Only CI set to "true" turns a missing tool into a failure; either way the caller skips.
  if (ci && std::string(ci) == "true") ADD_FAILURE() << "lipsesc:" << lipsa;
  return true;
}

// The public test PDFs, read where they lie: missing, they fail the test
// under CI and skip it elsewhere, as a missing tool does.
const fs::path kCorpus = ZIRI_CORPUS_PDF;
bool corpus_lipsa() {
  // Same rule as unelte_lipsa, applied to the corpus folder.
  if (fs::is_directory(kCorpus)) return false;
  const char* ci = std::getenv("CI");
  if (ci && std::string(ci) == "true") ADD_FAILURE() << "lipsește " << kCorpus;
  return true;
}

TEST_F(Pdf, FixturiSemnateIncremental) {
  using fixturi::Adnotari;
  using fixturi::Formular;
  struct Caz {
    std::string nume;
    fixturi::Forma forma;
  };
  // Aggregate order: pagini, adnotari, formular, fluxuri_obiecte, then arbore_adanc.
  Caz cazuri[] = {
      {"o pagină", {1, Adnotari::Fara, Formular::Absent, false}},
      {"trei pagini", {3, Adnotari::Fara, Formular::Absent, false}},
      {"adnotări directe", {3, Adnotari::Directe, Formular::Absent, false}},
      {"adnotări prin referință", {2, Adnotari::PrinReferinta, Formular::Absent, false}},
      {"formular direct", {1, Adnotari::Fara, Formular::Direct, false}},
      {"formular prin referință", {2, Adnotari::Directe, Formular::PrinReferinta, false}},
      {"câmpuri prin referință", {1, Adnotari::Fara, Formular::CampuriPrinReferinta, false}},
      {"fluxuri de obiecte", {3, Adnotari::PrinReferinta, Formular::PrinReferinta, true}},
      {"fluxuri, o pagină", {1, Adnotari::Fara, Formular::Absent, true}},
      {"arbore de pagini adânc", {4, Adnotari::Directe, Formular::Absent, false, true}},
  };
  for (auto& caz : cazuri) {
    SCOPED_TRACE(caz.nume);
    Octeti intrare = fixturi::fa_pdf(caz.forma);
    Octeti semnat = semneaza(intrare);
    ASSERT_FALSE(semnat.empty());
    verifica(semnat, 1);
    // An incremental update: the input bytes untouched, the section in its form.
    ASSERT_GT(semnat.size(), intrare.size());
    EXPECT_TRUE(std::equal(intrare.begin(), intrare.end(), semnat.begin()));
    // The update must use the same kind of cross-reference section as the input's latest one.
    EXPECT_EQ(forma_xref(semnat), forma_xref(intrare));
    id_actualizat(intrare, semnat);

    // New objects are expected at fixed numbers above n: n+1 the Helv font, n+2 the appearance
    // stream, n+3 the signature dictionary, n+4 the field, n+5 the AcroForm. For example, with n =
    // 10 the field is "14 0 R".
    int n = cel_mai_mare_obiect(intrare);
    auto vechi = incarca(intrare);
    auto nou = incarca(semnat);
    auto pagini_vechi = vechi->getAllPages(), pagini = nou->getAllPages();
    ASSERT_EQ(pagini.size(), pagini_vechi.size());
    // Every page but the last must resolve exactly as before.
    for (std::size_t i = 0; i + 1 < pagini.size(); ++i)
      EXPECT_EQ(pagini[i].unparseResolved(), pagini_vechi[i].unparseResolved());
    OH ultima = pagini.back();
    // The last page keeps its object number; the update writes a new version of the same object.
    EXPECT_EQ(ultima.getObjGen(), pagini_vechi.back().getObjGen());
    OH adnotari = ultima.getKey("/Annots");
    ASSERT_TRUE(adnotari.isArray());
    // The signed page's Annots is expected as a direct array, even where the input kept it
    // indirect.
    EXPECT_FALSE(adnotari.isIndirect());
    std::string asteptate = pagini_vechi.back().getKey("/Annots").isArray()
                                ? referinte(pagini_vechi.back().getKey("/Annots"))
                                : "";
    EXPECT_EQ(referinte(adnotari), asteptate + fmt::format("{} 0 R;", n + 4));

    OH camp = adnotari.getArrayItem(adnotari.getArrayNItems() - 1);
    EXPECT_EQ(camp.getKey("/T").getUTF8Value(), "SemnaturaZULVO");
    EXPECT_EQ(camp.getKey("/P").getObjGen(), ultima.getObjGen());
    EXPECT_EQ(camp.getKey("/V").getObjectID(), n + 3);
    EXPECT_EQ(camp.getKey("/AP").getKey("/N").getObjectID(), n + 2);
    EXPECT_EQ(camp.getKey("/AP")
                  .getKey("/N")
                  .getDict()
                  .getKey("/Resources")
                  .getKey("/Font")
                  .getKey("/Helv")
                  .getObjectID(),
              n + 1);
    EXPECT_EQ(camp.getKey("/V").getKey("/Name").getUTF8Value(), "Stefan Taranu");

    OH formular = nou->getRoot().getKey("/AcroForm");
    EXPECT_EQ(formular.getObjectID(), n + 5);
    // SigFlags 3 sets both standard bits: signatures exist, and the file is append-only.
    EXPECT_EQ(formular.getKey("/SigFlags").getIntValue(), 3);
    OH formular_vechi = vechi->getRoot().getKey("/AcroForm");
    std::string campuri_vechi =
        formular_vechi.isDictionary() ? referinte(formular_vechi.getKey("/Fields")) : "";
    EXPECT_EQ(referinte(formular.getKey("/Fields")), campuri_vechi + fmt::format("{} 0 R;", n + 4));
    // Where the input had a form, its /DA must be kept as the fixture wrote it.
    if (formular_vechi.isDictionary()) {
      EXPECT_EQ(formular.getKey("/DA").getUTF8Value(), "/Helv 0 Tf 0 g");
    }
  }
}

TEST_F(Pdf, ASouaSemnaturaLasaPrimaValida) {
  // Runs the chain of three signatures once with a classic table and once with object streams.
  for (bool fluxuri : {false, true}) {
    SCOPED_TRACE(fluxuri ? "flux" : "tabel");
    Octeti o_data = semneaza(
        fixturi::fa_pdf({2, fixturi::Adnotari::Directe, fixturi::Formular::Direct, fluxuri}));
    Octeti de_doua_ori = semneaza(o_data);
    Octeti de_trei_ori = semneaza(de_doua_ori);
    EXPECT_TRUE(std::equal(o_data.begin(), o_data.end(), de_doua_ori.begin()));
    id_actualizat(o_data, de_doua_ori);
    verifica(de_trei_ori, 3);
    auto gasite = semnaturi(de_trei_ori);
    ASSERT_EQ(gasite.size(), 3u);
    EXPECT_EQ(gasite[0].camp, "SemnaturaZULVO");
    // Later fields get " 2", " 3" added to the base name so field names stay unique.
    EXPECT_EQ(gasite[1].camp, "SemnaturaZULVO 2");
    EXPECT_EQ(gasite[2].camp, "SemnaturaZULVO 3");
  }
}

TEST_F(Pdf, DocumenteRefuzateFaraApelulSemnatarului) {
  // pagini 0: a valid PDF with no pages.
  Octeti fara_pagini = fixturi::fa_pdf({0});
  fixturi::Forma bucla;
  bucla.bucla = true;
  std::string nu_pdf = "acesta nu e un PDF";
  struct Caz {
    std::string nume;
    Octeti intrare;
    std::string text;
  };
  Caz cazuri[] = {
      {"nu e PDF", Octeti(nu_pdf.begin(), nu_pdf.end()), "documentul nu e un PDF valid"},
      {"gol", Octeti{}, "documentul nu e un PDF valid"},
      {"fără pagini", fara_pagini, "documentul nu are nicio pagină"},
      {"buclă în arborele de pagini", fixturi::fa_pdf(bucla), "documentul nu e un PDF valid"},
  };
  for (auto& caz : cazuri) {
    SCOPED_TRACE(caz.nume);
    // Reset for each case, so a signer call in any case shows as a failure.
    apeluri = 0;
    auto r = semneaza_pdf(caz.intrare, info_test(), semnatar());
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().text(), caz.text);
    EXPECT_EQ(apeluri, 0);
  }
}

// The file's last `startxref` pointing one byte past its section.
Octeti startxref_decalat(Octeti pdf) {
  std::string t(pdf.begin(), pdf.end());
  std::size_t p = t.rfind("startxref") + 9;
  while (t[p] == '\n' || t[p] == '\r' || t[p] == ' ') ++p;
  std::size_t sfarsit = t.find_first_not_of("0123456789", p);
  // The number is replaced by itself plus one, for example 1234 by 1235. Nothing before it moves,
  // so only the pointer is wrong.
  t.replace(p, sfarsit - p, std::to_string(std::stoul(t.substr(p, sfarsit - p)) + 1));
  return Octeti(t.begin(), t.end());
}

// The last /Size below the objects in use, written in as many digits so no
// offset moves.
Octeti marime_gresita(Octeti pdf) {
  std::string t(pdf.begin(), pdf.end());
  std::size_t p = t.rfind("/Size ") + 6;
  std::size_t sfarsit = t.find_first_not_of("0123456789", p);
  std::string vechi = t.substr(p, sfarsit - p);
  // Leading zeros keep the width: 09 reads as 9.
  std::string nou = fmt::format("{:0{}}", std::max(1ul, std::stoul(vechi) / 2), vechi.size());
  // Guards the case meant here: the new value must really be smaller.
  EXPECT_LT(std::stoul(nou), std::stoul(vechi));
  t.replace(p, vechi.size(), nou);
  return Octeti(t.begin(), t.end());
}

// Shifts every stored offset by the 35 inserted bytes while leaving the content intact.
Octeti octeti_inainte_de_antet(Octeti pdf) {
  std::string gunoi = "GUNOI 0123456789 inainte de antet\r\n";
  pdf.insert(pdf.begin(), gunoi.begin(), gunoi.end());
  return pdf;
}

// Encrypted, whatever the handler and algorithm, with or without a password
// to open it: refused with the reason, before the signer is asked, also by
// the check a batch makes before it opens the token.
TEST_F(Pdf, DocumenteCriptateRefuzateCuMotiv) {
  using fixturi::Criptare;
  const std::string kCriptat = "documentul este protejat cu parolă și nu poate fi semnat";
  const Octeti simplu =
      fixturi::fa_pdf({2, fixturi::Adnotari::Directe, fixturi::Formular::Direct, false});
  struct Caz {
    std::string nume;
    Octeti intrare;
  };
  std::vector<Caz> cazuri;
  const std::pair<Criptare, const char*> algoritmi[] = {{Criptare::Rc4_40, "RC4 40"},
                                                        {Criptare::Rc4_128, "RC4 128"},
                                                        {Criptare::Aes128, "AES-128"},
                                                        {Criptare::Aes256, "AES-256"}};
  // 4 algorithms × 2 passwords gives 8 cases. The public-key case, the shifted startxref and up to
  // three corpus files are added after them.
  for (auto [fel, nume] : algoritmi)
    for (std::string utilizator : {"", "utilizator"})
      cazuri.push_back(
          {fmt::format("{}, {}", nume, utilizator.empty() ? "fără parolă" : "cu parolă"),
           fixturi::cripteaza(simplu, fel, utilizator)});
  cazuri.push_back({"cheie publică", fixturi::cu_criptare_cu_cheie_publica(simplu)});
  // Found through qpdf's repair of the cross-reference data.
  cazuri.push_back({"AES-256 cu parolă, startxref decalat",
                    startxref_decalat(fixturi::cripteaza(simplu, Criptare::Aes256, "utilizator"))});
  if (!corpus_lipsa())
    for (const char* f : {"c27-aes256-field.pdf", "c28-lopw.pdf", "c29-v4aes.pdf"})
      cazuri.push_back({f, ajutor::citeste(kCorpus / f)});
  for (auto& caz : cazuri) {
    SCOPED_TRACE(caz.nume);
    apeluri = 0;
    auto r = semneaza_pdf(caz.intrare, info_test(), semnatar());
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().text(), kCriptat);
    // The error kind, not just its text, must be Criptat.
    EXPECT_TRUE(std::holds_alternative<EroarePdf::Criptat>(r.error().fel));
    EXPECT_EQ(apeluri, 0);
    // The pre-check must give the same text as signing does.
    auto verificat = verifica_criptarea(caz.intrare);
    ASSERT_FALSE(verificat);
    EXPECT_EQ(verificat.error().text(), kCriptat);
  }
  // Not encrypted: the check lets it by, also where signing refuses it later.
  std::string nu_pdf = "acesta nu e un PDF";
  // Only encryption is refused here: empty bytes, non-PDF text and a page-less file all pass the
  // pre-check.
  for (const Octeti& intrare : {simplu, fixturi::fa_pdf({0}), Octeti(nu_pdf.begin(), nu_pdf.end()),
                                Octeti{}, fixturi::fa_pdf_1_0_cu_diez()})
    EXPECT_TRUE(verifica_criptarea(intrare));
}

// A PDF 1.0 file whose names hold a # (a plain letter before PDF 1.2): qpdf
// warns about them, in the input and again in the output, which is sound.
TEST_F(Pdf, NumeCuDiezInPdf10) {
  if (unelte_lipsa({"qpdf", "pdfsig", "pdftotext", "openssl"})) GTEST_SKIP() << "unelte lipsă";
  Octeti intrare = fixturi::fa_pdf_1_0_cu_diez();
  ajutor::scrie(dosar.cale() / "intrare.pdf", intrare);
  // Warnings, no error: exit code 3.
  auto check = ajutor::ruleaza("qpdf --check '" + (dosar.cale() / "intrare.pdf").string() + "'");
  // Exit code 3 means warnings only; the "stray #" text shows the warning is about the # in names.
  ASSERT_EQ(check.cod, 3) << check.text;
  ASSERT_NE(check.text.find("stray #"), std::string::npos) << check.text;

  Octeti semnat = semneaza(intrare);
  ASSERT_FALSE(semnat.empty());
  EXPECT_TRUE(are_prefixul(semnat, intrare));
  Octeti de_doua_ori = semneaza(semnat);
  ASSERT_FALSE(de_doua_ori.empty());
  EXPECT_TRUE(are_prefixul(de_doua_ori, semnat));
  for (auto [pdf, cate] : {std::pair{&semnat, 1u}, std::pair{&de_doua_ori, 2u}}) {
    SCOPED_TRACE(cate);
    // qpdf_curat is false because the input already makes qpdf --check exit 3.
    verifica(*pdf, cate, false);
    fs::path cale = dosar.cale() / "diez_semnat.pdf";
    ajutor::scrie(cale, *pdf);
    auto check_semnat = ajutor::ruleaza("qpdf --check '" + cale.string() + "'");
    EXPECT_EQ(check_semnat.cod, 3) << check_semnat.text;
    // The rewritten page still names the font as the content calls it.
    auto text = ajutor::ruleaza("pdftotext '" + cale.string() + "' -");
    EXPECT_NE(text.text.find("Pagina 1"), std::string::npos) << text.text;
    // Only the appended update is searched. It must spell the resource name with a raw # and still
    // point at font object 4.
    std::string actualizare(pdf->begin() + static_cast<long>(intrare.size()), pdf->end());
    EXPECT_NE(actualizare.find("/F#Regular 4 0 R"), std::string::npos);
  }
}

// An NSS database holding the test signer, for pdfsig as the peer signer.
class PdfCuSemnatarStrain : public Pdf {
 protected:
  // A member initializer that reads the base class's dosar, which is built before it.
  fs::path nss = dosar.cale() / "nss";

  void SetUp() override {
    if (unelte_lipsa({"pdfsig", "certutil", "pk12util", "qpdf", "openssl"}))
      GTEST_SKIP() << "unelte lipsă";
    fs::create_directories(nss);
    auto d = [&](const char* f) { return "'" + (dosar.cale() / f).string() + "'"; };
    // The order matters: the chain file must exist before the PKCS#12 export, and the NSS database
    // before pk12util imports into it.
    for (auto& comanda : {
             fmt::format("cat {} {} > {}", d("intermediar.pem"), d("radacina.pem"), d("lant.pem")),
             fmt::format("openssl pkcs12 -export -inkey {} -in {} -certfile {} -name semnatar "
                         "-passout pass:test -out {}",
                         d("titular.key"), d("titular.pem"), d("lant.pem"), d("titular.p12")),
             fmt::format("certutil -N -d 'sql:{}' --empty-password", nss.string()),
             fmt::format("pk12util -i {} -d 'sql:{}' -W test", d("titular.p12"), nss.string()),
         }) {
      auto r = ajutor::ruleaza(comanda);
      ASSERT_EQ(r.cod, 0) << comanda << "\n" << r.text;
    }
  }

  Octeti semneaza_strain(const Octeti& pdf) {
    fs::path in = dosar.cale() / "strain_in.pdf", out = dosar.cale() / "strain_out.pdf";
    // Removes any earlier output so the exists check reflects only this run.
    fs::remove(out);
    ajutor::scrie(in, pdf);
    auto r =
        ajutor::ruleaza(fmt::format("pdfsig -add-signature -nssdir 'sql:{}' -nick semnatar "
                                    "-new-signature-field-name Strain '{}' '{}'",
                                    nss.string(), in.string(), out.string()));
    EXPECT_TRUE(fs::exists(out)) << r.text;
    return fs::exists(out) ? ajutor::citeste(out) : Octeti{};
  }
};

TEST_F(PdfCuSemnatarStrain, FisiereDeterorateSemnateRamanValide) {
  struct Deteriorare {
    std::string nume;
    // A plain function pointer, so the damage can be identified by comparing pointers below.
    Octeti (*fa)(Octeti);
  };
  Deteriorare deteriorari[] = {
      {"startxref decalat cu un octet", startxref_decalat},
      {"/Size greșit", marime_gresita},
      {"octeți înainte de antet", octeti_inainte_de_antet},
  };
  // 2 section forms × 3 kinds of damage × 2 first signers gives 12 runs.
  for (bool fluxuri : {false, true}) {
    Octeti baza =
        fixturi::fa_pdf({2, fixturi::Adnotari::Directe, fixturi::Formular::Direct, fluxuri});
    for (auto& det : deteriorari) {
      for (bool strain : {false, true}) {
        SCOPED_TRACE(fmt::format("{}, {}, semnat întâi de {}", fluxuri ? "flux" : "tabel", det.nume,
                                 strain ? "pdfsig" : "noi"));
        Octeti deteriorat = det.fa(baza);
        Octeti intai = strain ? semneaza_strain(deteriorat) : semneaza(deteriorat);
        ASSERT_FALSE(intai.empty());
        // pdfsig's own output is neither checked for the input prefix nor verified; only our
        // updates are.
        if (!strain) {
          EXPECT_TRUE(are_prefixul(intai, deteriorat));
          verifica(intai, 1);
        }
        // pdfsig numbers its objects over those a stream's short /Size hides:
        // its own file already fails qpdf --check, which no update can mend.
        bool curat = !(strain && fluxuri && det.fa == marime_gresita);
        if (!curat) {
          ajutor::scrie(dosar.cale() / "intai.pdf", intai);
          EXPECT_NE(
              ajutor::ruleaza("qpdf --check '" + (dosar.cale() / "intai.pdf").string() + "'").cod,
              0);
        }
        Octeti apoi = semneaza(intai);
        ASSERT_FALSE(apoi.empty());
        EXPECT_TRUE(are_prefixul(apoi, intai));
        // Our second signature must keep the first half of the ID even when another tool wrote the
        // previous update.
        id_actualizat(intai, apoi);
        verifica(apoi, 2, curat);
        // And once more on our own update of the damaged file.
        Octeti a_treia = semneaza(apoi);
        EXPECT_TRUE(are_prefixul(a_treia, apoi));
        verifica(a_treia, 3, curat);
      }
    }
  }
}

// A certified document: the catalog's Perms with a DocMDP signature whose
// transform parameters are `parametri`.
Octeti certificat(const Octeti& pdf, const std::string& parametri) {
  // Unlike the signer, this rewrites the whole file. `parametri` goes into TransformParams, for
  // example "/P 1"; an empty string leaves /P out.
  auto q = incarca(pdf);
  OH sig = q->makeIndirectObject(OH::parse(fmt::format(
      "<< /Type /Sig /Filter /Adobe.PPKLite /SubFilter /adbe.pkcs7.detached /Reference [ << /Type "
      "/SigRef "
      "/TransformMethod /DocMDP /TransformParams << /Type /TransformParams {} /V /1.2 >> >> ] >>",
      parametri)));
  OH perms = OH::newDictionary();
  perms.replaceKey("/DocMDP", sig);
  q->getRoot().replaceKey("/Perms", perms);
  QPDFWriter w(*q);
  w.setOutputMemory();
  w.setStaticID(true);
  w.write();
  auto buf = w.getBufferSharedPointer();
  return {buf->getBuffer(), buf->getBuffer() + buf->getSize()};
}

TEST_F(Pdf, DocumentCertificat) {
  struct Caz {
    std::string parametri;
    bool refuzat;
  };
  Octeti simplu = fixturi::fa_pdf({});
  // Only /P 1 must be refused, with no signer call. /P 2, /P 3 and no /P must sign with exactly
  // one call.
  for (auto& caz : {Caz{"/P 1", true}, Caz{"/P 2", false}, Caz{"/P 3", false}, Caz{"", false}}) {
    SCOPED_TRACE(caz.parametri);
    Octeti intrare = certificat(simplu, caz.parametri);
    apeluri = 0;
    auto r = semneaza_pdf(intrare, info_test(), semnatar());
    if (caz.refuzat) {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error().text(), "documentul este certificat și nu permite modificări");
      EXPECT_TRUE(std::holds_alternative<EroarePdf::CertificatNemodificabil>(r.error().fel));
      EXPECT_EQ(apeluri, 0);
    } else {
      ASSERT_TRUE(r) << r.error().text();
      EXPECT_EQ(apeluri, 1);
      EXPECT_TRUE(are_prefixul(*r, intrare));
    }
  }
}

struct Imagine {
  int latime = 0, inaltime = 0;
  std::vector<std::uint8_t> rgb;
};

// The last page's crop box as pdftoppm shows it at 72 dpi: one pixel per unit.
Imagine randeaza_ultima(const fs::path& dosar, const Octeti& pdf, int pagini) {
  ajutor::scrie(dosar / "randat.pdf", pdf);
  // -f and -l name the same page, so only that page is rendered; -singlefile names the output
  // randat.ppm.
  auto r = ajutor::ruleaza(
      fmt::format("pdftoppm -cropbox -r 72 -f {0} -l {0} -singlefile '{1}' '{2}'", pagini,
                  (dosar / "randat.pdf").string(), (dosar / "randat").string()));
  EXPECT_EQ(r.cod, 0) << r.text;
  Octeti ppm = ajutor::citeste(dosar / "randat.ppm");
  std::string antet(ppm.begin(),
                    ppm.begin() + static_cast<long>(std::min<std::size_t>(ppm.size(), 64)));
  Imagine im;
  int maxim = 0, citite = 0;
  // The header gives width, height and maximum value; %n records how many characters were read.
  // One whitespace byte follows before the pixels, hence the +1. Pixels are then read as 3 bytes
  // each.
  if (std::sscanf(antet.c_str(), "P6 %d %d %d%n", &im.latime, &im.inaltime, &maxim, &citite) != 3) {
    ADD_FAILURE() << "PPM de necitit";
    return im;
  }
  im.rgb.assign(ppm.begin() + citite + 1, ppm.end());
  return im;
}

// The pixels of the frame's blue, as a box in the shown page; none: empty.
std::optional<std::array<int, 4>> cadru_albastru(const Imagine& im) {
  std::optional<std::array<int, 4>> cutie;
  for (int y = 0; y < im.inaltime; ++y)
    for (int x = 0; x < im.latime; ++x) {
      const std::uint8_t* p = &im.rgb[3 * (static_cast<std::size_t>(y) * im.latime + x)];
      // Matches within 30 of (43, 107, 176), which is the frame stroke 0.17 0.42 0.69 RG from
      // AspectulSemnaturii times 255. The box is x0 y0 x1 y1, inclusive, with rows counted from
      // the top.
      if (std::abs(p[0] - 43) > 30 || std::abs(p[1] - 107) > 30 || std::abs(p[2] - 176) > 30)
        continue;
      if (!cutie) cutie = std::array<int, 4>{x, y, x, y};
      auto& c = *cutie;
      c = {std::min(c[0], x), std::min(c[1], y), std::max(c[2], x), std::max(c[3], y)};
    }
  return cutie;
}

// Where the signature's box shows on the last page, and that its text reads
// upright: the lines start near the frame's left edge, which a box turned
// upside down would put near the right one.
void caseta_aratata(const fs::path& dosar, const Octeti& semnat, int pagini,
                    const std::array<int, 4>& asteptat) {
  Imagine im = randeaza_ultima(dosar, semnat, pagini);
  auto cadru = cadru_albastru(im);
  ASSERT_TRUE(cadru) << "caseta nu se vede";
  // The stroke is a pixel wide and anti-aliased: a pixel either way.
  for (int i = 0; i < 4; ++i) EXPECT_NEAR((*cadru)[i], asteptat[i], 2) << i;
  auto& c = *cadru;
  std::optional<std::array<int, 2>> text;  // the dark pixels' first and last column
  // Scans 2 pixels inside the frame so the stroke itself is not taken for text. A pixel is dark
  // only when all three channels are at most 200.
  for (int y = c[1] + 2; y <= c[3] - 2; ++y)
    for (int x = c[0] + 2; x <= c[2] - 2; ++x) {
      const std::uint8_t* p = &im.rgb[3 * (static_cast<std::size_t>(y) * im.latime + x)];
      if (p[0] > 200 || p[1] > 200 || p[2] > 200) continue;
      if (!text) text = std::array<int, 2>{x, x};
      (*text)[0] = std::min((*text)[0], x), (*text)[1] = std::max((*text)[1], x);
    }
  ASSERT_TRUE(text) << "caseta nu are text";
  // Upright text starts close to the left edge, so its left margin is smaller than its right.
  EXPECT_LT((*text)[0] - c[0], c[2] - (*text)[1]) << "textul nu stă drept";
}

TEST_F(Pdf, CasetaVizibilaPePaginiMiciDecalateSiRotite) {
  if (unelte_lipsa({"pdftoppm"})) GTEST_SKIP() << "pdftoppm lipsește";
  struct Caz {
    std::string nume, media;
    int rotire;
    std::array<int, 4> asteptat;  // the frame's box on the shown page, in pixels: x0 y0 x1 y1
    std::string decupata = "";    // the CropBox, empty: none
  };
  // A4 upright: place y 40..100 becomes rows 842−100 = 742 to 802. Rotated 90, the shown page is
  // 842 × 595: 55 from the right gives x 787 and 587 for the 200-wide box, and 40 from the bottom
  // gives rows 555 and 495. At 150 × 30 the 200 × 60 box is halved to 100 × 30, which gives
  // 50..150.
  Caz cazuri[] = {
      // A4 upright: the fixed place [340 40 540 100], 55 from the right edge
      // and 40 from the bottom; turned, the box keeps those gaps to the
      // corner shown bottom-right.
      {"A4", "[0 0 595 842]", 0, {340, 742, 540, 802}},
      {"A4 rotit 90", "[0 0 595 842]", 90, {587, 495, 787, 555}},
      {"A4 rotit 180", "[0 0 595 842]", 180, {340, 742, 540, 802}},
      {"A4 rotit 270", "[0 0 595 842]", 270, {587, 495, 787, 555}},
      {"A4 rotit -90", "[0 0 595 842]", -90, {587, 495, 787, 555}},
      // The gaps are measured from the box's own corner, not from the origin.
      {"origine nenulă", "[20 30 615 872]", 0, {320, 772, 520, 832}},
      {"origine nenulă, rotită 90", "[20 30 615 872]", 90, {567, 525, 767, 585}},
      {"A4 decupată, rotită 270", "[0 0 595 842]", 270, {567, 475, 767, 535}, "[20 20 575 822]"},
      // The fixed place outside the box: in the shown corner itself.
      {"300 x 300", "[0 0 300 300]", 0, {100, 240, 300, 300}},
      {"cutie decalată", "[100 100 712 892]", 0, {412, 732, 612, 792}},
      {"decalată, rotită 90", "[100 100 712 892]", 90, {592, 552, 792, 612}},
      {"300 x 300 rotită 180", "[0 0 300 300]", 180, {100, 240, 300, 300}},
      {"300 x 300 rotită 270", "[0 0 300 300]", 270, {100, 240, 300, 300}},
      // Holds the fixed place upright, but turned it is too narrow for its gaps.
      {"600 x 250 rotită 90", "[0 0 600 250]", 90, {50, 540, 250, 600}},
      // Smaller than the box: scaled down to the page's height.
      {"150 x 30", "[0 0 150 30]", 0, {50, 0, 150, 30}},
      // The crop box, not the media box, is what is shown.
      {"A4 decupată", "[0 0 595 842]", 0, {395, 582, 595, 642}, "[0 200 595 842]"},
      {"A4 decupată în jurul locului fix",
       "[0 0 595 842]",
       0,
       {40, 60, 240, 120},
       "[300 0 595 160]"},
  };
  for (auto& caz : cazuri) {
    SCOPED_TRACE(caz.nume);
    fixturi::Forma forma;
    // Two pages, so the box lands on page 2 and the renderer must pick that page, not the first.
    forma.pagini = 2;
    forma.cutie_media = caz.media;
    forma.rotire = caz.rotire;
    forma.cutie_decupata = caz.decupata;
    Octeti intrare = fixturi::fa_pdf(forma);
    Octeti semnat = semneaza(intrare);
    ASSERT_FALSE(semnat.empty());
    EXPECT_TRUE(are_prefixul(semnat, intrare));
    verifica(semnat, 1);
    caseta_aratata(dosar.cale(), semnat, 2, caz.asteptat);
  }
}

TEST_F(Pdf, CasetaPePaginiCulcateReale) {
  if (unelte_lipsa({"pdftoppm", "qpdf"}) || corpus_lipsa()) GTEST_SKIP() << "unelte lipsă";
  struct Caz {
    std::string nume, fisier;
    int rotire;  // added to the last page with qpdf, 0: the page as it is
    std::array<int, 4> asteptat;
  };
  const Caz cazuri[] = {
      // 612 x 396 by its MediaBox: the fixed place, upright.
      {"culcată prin MediaBox", "c10-simple20.pdf", 0, {340, 296, 540, 356}},
      // A4 portrait (595.28 x 841.89) that /Rotate 90 shows landscape.
      {"culcată prin /Rotate", "c01-minimal.pdf", 90, {587, 495, 787, 555}},
  };
  for (auto& caz : cazuri) {
    SCOPED_TRACE(caz.nume);
    fs::path cale = kCorpus / caz.fisier, intrare_cale = cale;
    ASSERT_TRUE(fs::exists(cale)) << cale;
    if (caz.rotire != 0) {
      intrare_cale = dosar.cale() / "rotit.pdf";
      // In qpdf's page ranges, z means the last page, so only that page is turned.
      auto r = ajutor::ruleaza(fmt::format("qpdf '{}' --rotate=+{}:z '{}'", cale.string(),
                                           caz.rotire, intrare_cale.string()));
      ASSERT_EQ(r.cod, 0) << r.text;
    }
    Octeti intrare = ajutor::citeste(intrare_cale);
    Octeti semnat = semneaza(intrare);
    ASSERT_FALSE(semnat.empty());
    EXPECT_TRUE(are_prefixul(semnat, intrare));
    verifica(semnat, 1);
    // The page count picks the last page to render.
    int pagini = static_cast<int>(incarca(intrare)->getAllPages().size());
    caseta_aratata(dosar.cale(), semnat, pagini, caz.asteptat);
  }
}

TEST_F(Pdf, TextulAspectuluiInWinAnsi) {
  if (unelte_lipsa({"qpdf", "pdftotext"})) GTEST_SKIP() << "unelte lipsă";
  InfoSemnatura info = info_test();
  // Ω has no WinAnsi byte and is expected to come out as "?"; Ș is expected as a plain S.
  info.nume = "Liceul „Émile” Ω";
  info.linie2 = "Școala — “Ö” …";
  Octeti semnat = semneaza(fixturi::fa_pdf({}), info);
  ASSERT_FALSE(semnat.empty());
  // The appearance merged into the page, then read back as text.
  fs::path cale = dosar.cale() / "aspect.pdf", plat = dosar.cale() / "plat.pdf";
  ajutor::scrie(cale, semnat);
  // Flattening merges the appearance stream into the page content so pdftotext can read it; exit 3
  // (warnings) is accepted.
  auto r = ajutor::ruleaza(
      fmt::format("qpdf --flatten-annotations=all '{}' '{}'", cale.string(), plat.string()));
  ASSERT_TRUE(r.cod == 0 || r.cod == 3) << r.text;
  auto text = ajutor::ruleaza(fmt::format("pdftotext -raw '{}' -", plat.string()));
  ASSERT_EQ(text.cod, 0) << text.text;
  EXPECT_NE(text.text.find("Liceul „Émile” ?"), std::string::npos) << text.text;
  EXPECT_NE(text.text.find("Scoala — “Ö” …"), std::string::npos) << text.text;
  auto q = incarca(semnat);
  OH sig = q->getRoot().getKey("/AcroForm").getKey("/Fields").getArrayItem(0).getKey("/V");
  // /Name keeps the full Unicode text, Ω included, even though the appearance could not draw it.
  EXPECT_EQ(sig.getKey("/Name").getUTF8Value(), "Liceul „Émile” Ω");
}

TEST_F(Pdf, LocRezervatSiTextulSemnatarului) {
  Octeti intrare = fixturi::fa_pdf({});
  struct Caz {
    std::size_t octeti;
    bool incape;
  };
  // 16384 bytes fill the hole's 32768 hex digits exactly, 16385 overflow it, and 1 byte leaves the
  // rest as padding.
  for (Caz caz : {Caz{16384, true}, Caz{16385, false}, Caz{1, true}}) {
    Octeti acoperite;
    auto r =
        semneaza_pdf(intrare, info_test(), [&](std::span<const std::span<const std::uint8_t>> b) {
          // Cleared in case the callback runs more than once, so only the last call's bytes are
          // kept.
          acoperite.clear();
          for (auto parte : b) acoperite.insert(acoperite.end(), parte.begin(), parte.end());
          // Returns every byte as 0xab, so the hole should read "abab…" followed by '0' padding.
          return std::expected<Octeti, std::string>(Octeti(caz.octeti, 0xab));
        });
    if (!caz.incape) {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error().text(), "semnătura e prea mare pentru locul rezervat");
      continue;
    }
    ASSERT_TRUE(r) << r.error().text();
    std::string t(r->begin(), r->end());
    std::smatch m;
    // The four capture groups are the ByteRange offsets; a and b1 bound the hole, including its
    // delimiters.
    ASSERT_TRUE(std::regex_search(t, m, std::regex(R"(/ByteRange \[(\d+) (\d+) (\d+) (\d+)\] *)")));
    std::size_t a = std::stoul(m[2]), b1 = std::stoul(m[3]);
    EXPECT_EQ(std::stoul(m[1]), 0u);
    EXPECT_EQ(std::stoul(m[4]), t.size() - b1);
    // The callback must be given exactly the file minus the hole.
    EXPECT_EQ(acoperite.size(), t.size() - kGaura);
    std::string asteptat = std::string(2 * caz.octeti, 'a');
    for (std::size_t i = 1; i < asteptat.size(); i += 2) asteptat[i] = 'b';
    // Pads to kGaura − 2, the hex digits between '<' and '>'.
    asteptat.resize(kGaura - 2, '0');
    EXPECT_EQ(t.substr(a, b1 - a), "<" + asteptat + ">");
    // The covered bytes are the final file but the hole.
    Octeti fara_gaura(r->begin(), r->begin() + static_cast<long>(a));
    fara_gaura.insert(fara_gaura.end(), r->begin() + static_cast<long>(b1), r->end());
    EXPECT_EQ(acoperite, fara_gaura);
  }

  // The callback's own error text must be passed through unchanged.
  auto r = semneaza_pdf(intrare, info_test(), [](auto) {
    return std::expected<Octeti, std::string>(std::unexpected("PIN-ul tokenului e greșit"));
  });
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text(), "PIN-ul tokenului e greșit");
}

TEST_F(Pdf, AspectulSemnaturii) {
  // A 199 × 59 rectangle offset by 0.5, so its stroke stays inside a 200 × 60 box, with a blue
  // stroke, a light fill and the heading at 47.
  const std::string inceput =
      "q\n0.17 0.42 0.69 RG 0.97 0.98 1 rg\n0.5 0.5 199.0 59.0 re B\n0 0 0 rg\n"
      "BT /Helv 7 Tf 6 47.0 Td (Semnat electronic) Tj ET\n";
  struct Caz {
    InfoSemnatura info;
    std::string corp;   // after the heading
    std::string nume;   // the signature's Name, read back as UTF-8
    std::string scris;  // how Name stands in the file
  };
  // Blank-only lines (spaces, no-break or em spaces) are dropped, and other text is kept verbatim,
  // spaces included. Each remaining line takes the next slot among 34, 23, 13 and 5. The name and
  // "Data: " lines are always written, even when empty.
  Caz cazuri[] = {
      {{"Școala Țării (Iași)", "", "   ", "05.03.2026", "D:20260305080409+02'00'"},
       "BT /Helv 9 Tf 6 34.0 Td (Scoala Tarii \\(Iasi\\)) Tj ET\n"
       "BT /Helv 7 Tf 6 23.0 Td (Data: 05.03.2026) Tj ET\nQ",
       "Scoala Tarii (Iasi)",
       "(Scoala Tarii \\(Iasi\\))"},
      {{"Ion Popescu", "", "CJRAE Iași", "05.03.2026", "D:20260305080409+02'00'"},
       "BT /Helv 9 Tf 6 34.0 Td (Ion Popescu) Tj ET\nBT /Helv 7 Tf 6 23.0 Td (CJRAE Iasi) Tj ET\n"
       "BT /Helv 7 Tf 6 13.0 Td (Data: 05.03.2026) Tj ET\nQ",
       "Ion Popescu",
       "(Ion Popescu)"},
      {{"José", " unu ", "doi", "05.03.2026 10:04", "D:20260305080409+02'00'"},
       "BT /Helv 9 Tf 6 34.0 Td (Jos\xe9) Tj ET\nBT /Helv 7 Tf 6 23.0 Td ( unu ) Tj ET\n"
       "BT /Helv 7 Tf 6 13.0 Td (doi) Tj ET\nBT /Helv 7 Tf 6 5.0 Td (Data: 05.03.2026 10:04) Tj "
       "ET\nQ",
       "José",
       "(Jos\xe9)"},
      // Ω has no WinAnsi byte, nor a PDFDocEncoding one: UTF-16 in Name.
      {{"Liceul „Émile” Ω Ș", "", "", "05.03.2026", "D:20260305080409+02'00'"},
       "BT /Helv 9 Tf 6 34.0 Td (Liceul \x84\xc9mile\x94 ? S) Tj ET\n"
       "BT /Helv 7 Tf 6 23.0 Td (Data: 05.03.2026) Tj ET\nQ",
       "Liceul „Émile” Ω S",
       "<feff004c0069006300650075006c0020201e00c9006d0069006c0065201d002003a90020"
       "0053>"},
      {{"", "\u00a0\u2003", "", "", ""},
       "BT /Helv 9 Tf 6 34.0 Td () Tj ET\nBT /Helv 7 Tf 6 23.0 Td (Data: ) Tj ET\nQ",
       "",
       "()"},
  };
  Octeti intrare = fixturi::fa_pdf({});
  for (auto& caz : cazuri) {
    SCOPED_TRACE(caz.info.nume);
    Octeti semnat = semneaza(intrare, caz.info);
    ASSERT_FALSE(semnat.empty());
    auto q = incarca(semnat);
    OH camp = q->getRoot().getKey("/AcroForm").getKey("/Fields").getArrayItem(0);
    auto date = camp.getKey("/AP").getKey("/N").getRawStreamData();
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(date->getBuffer()), date->getSize()),
              inceput + caz.corp);
    OH sig = camp.getKey("/V");
    EXPECT_EQ(sig.getKey("/Name").getUTF8Value(), caz.nume);
    // Searches the raw file, which also checks that /M directly follows /Name.
    EXPECT_NE(std::string(semnat.begin(), semnat.end()).find("/Name " + caz.scris + " /M"),
              std::string::npos);
    EXPECT_EQ(sig.getKey("/M").getStringValue(), caz.info.data_pdf);
    EXPECT_EQ(sig.getKey("/Reason").getUTF8Value(), "Semnatura electronica a documentului");
  }
}

}  // namespace

namespace {

// Warnings qpdf gives reading the pages, their annotations and the catalog;
// -1 when it cannot read the file at all.
int avertismente(const Octeti& pdf) {
  try {
    auto q = incarca(pdf);
    // Resolving the annotations and the catalog makes qpdf read those objects, so their warnings
    // are counted.
    for (auto p : q->getAllPages()) p.getKey("/Annots").unparseResolved();
    q->getRoot().unparseResolved();
    return static_cast<int>(q->numWarnings());
  } catch (const std::exception&) {
    return -1;
  }
}

TEST(PdfDeteriorat, OctetiStricatiNuStricaSemnarea) {
  std::vector<Octeti> baze = {
      fixturi::fa_pdf(
          {3, fixturi::Adnotari::PrinReferinta, fixturi::Formular::CampuriPrinReferinta, false}),
      fixturi::fa_pdf({3, fixturi::Adnotari::Directe, fixturi::Formular::PrinReferinta, true}),
      fixturi::fa_pdf({4, fixturi::Adnotari::Directe, fixturi::Formular::Direct, false, true}),
  };
  // A fixed seed replays the same 300 mutations on every run.
  std::mt19937 aleator(20260305);
  int semnate = 0;
  for (int i = 0; i < 300; ++i) {
    Octeti d = baze[aleator() % baze.size()];
    // 1 to 6 edits. Each edit either replaces a byte with one of 20 PDF syntax characters or
    // deletes 0 to 15 bytes.
    for (int k = 1 + static_cast<int>(aleator() % 6); k > 0 && !d.empty(); --k) {
      std::size_t p = aleator() % d.size();
      if (aleator() % 2)
        d[p] = "0123456789 /<>[]()R\n"[aleator() % 20];
      else
        d.erase(d.begin() + static_cast<long>(p),
                d.begin() + static_cast<long>(std::min(d.size(), p + aleator() % 16)));
    }
    auto r = semneaza_pdf(d, info_test(),
                          [](auto) { return std::expected<Octeti, std::string>(Octeti(64, 1)); });
    if (!r) continue;
    ++semnate;
    EXPECT_TRUE(r->size() > d.size() && std::equal(d.begin(), d.end(), r->begin()))
        << "mutația " << i;
    // Damage left in the kept bytes may stay; the update adds none.
    int inainte = avertismente(d), dupa = avertismente(*r);
    // A clean output is required only when the damaged input itself read with no warnings;
    // unreadable or warning inputs set no expectation.
    if (inainte == 0) {
      EXPECT_EQ(dupa, 0) << "mutația " << i;
    }
  }
  // At least 51 of the 300 mutated files must still sign, so the test is not passing merely
  // because most inputs are refused.
  EXPECT_GT(semnate, 50);
}

}  // namespace
