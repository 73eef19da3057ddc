// The scans folder and the scanned-stack commands, through the bridge,
// against the development server on loopback.

#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <random>

#include "api/api.h"
#include "api/asteptare.h"
#include "comenzi/apel.h"
#include "comenzi/poarta.h"
#include "rulare/rulare.h"
#include "seif/seif.h"
#include "server_dezvoltare.h"

namespace ziri::comenzi {
namespace {

namespace fs = std::filesystem;
using teste::apeleaza;
using Json = nlohmann::ordered_json;

// Each id is 24 hex characters; the commands report ids in upper case, so expected values go
// through mare.
const std::string kId1 = "65a1f0c2b3d4e5f60718293a";
const std::string kId2 = "0123456789abcdef01234567";
const std::string kId3 = "ffffffffffffffffffffffff";

std::string mare(std::string s) {
  // The cast to unsigned char keeps toupper defined for bytes above 127.
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

class DosarTemporar {
 public:
  DosarTemporar() {
    std::random_device r;
    // Two random numbers in the name keep parallel fixtures from sharing a folder; the destructor
    // removes the whole tree.
    cale_ = fs::temp_directory_path() / fmt::format("ziri-scanuri-{}{}", r(), r());
    fs::create_directories(cale_);
  }
  ~DosarTemporar() { fs::remove_all(cale_); }
  const fs::path& cale() const { return cale_; }

 private:
  fs::path cale_;
};

// A grey picture of 300 x 300 with the QR symbol of `text` (none when
// empty) near its bottom-right corner.
std::string poza_cu_qr(const std::string& text) {
  const int latura = 300;
  // One byte per pixel with 0xff as white, so a blank picture is all 0xff and the QR's dark
  // modules are written as 0.
  std::string pixeli(latura * latura, '\xff');
  if (text.empty()) return pixeli;
  // With margin 0 and a requested size of 1 x 1, the encoder returns one matrix cell per module,
  // which the loop below scales up.
  auto m = ZXing::MultiFormatWriter(ZXing::BarcodeFormat::QRCode).setMargin(0).encode(text, 1, 1);
  // Each module becomes a 2 x 2 block placed 20 pixels from the right and bottom edges: a symbol m
  // modules wide starts at x0 = 300 - 20 - 2m.
  const int modul = 2, x0 = latura - 20 - m.width() * modul, y0 = latura - 20 - m.height() * modul;
  for (int y = 0; y < m.height() * modul; ++y)
    for (int x = 0; x < m.width() * modul; ++x)
      if (m.get(x / modul, y / modul)) pixeli[(y0 + y) * latura + x0 + x] = 0;
  return pixeli;
}

// A PDF of `n` pages, page i being 600 + i points wide (the cut rewrites
// content streams, not page dictionaries); page i shows `poze[i]` (raw
// 300 x 300 grey samples) when given.
std::string pdf_pagini(int n, const std::vector<std::string>& poze = {}) {
  std::string s = "%PDF-1.4\n";
  std::vector<std::size_t> pozitii;
  // Objects are numbered by the order they are written, and their byte offsets are kept for the
  // cross-reference table.
  auto obiect = [&](const std::string& corp) {
    pozitii.push_back(s.size());
    s += fmt::format("{} 0 obj\n{}\nendobj\n", pozitii.size(), corp);
  };
  std::string copii;
  // Object numbering: catalog 1, page tree 2, then for page i the page itself is 3 + 3i, its
  // content is 4 + 3i and its image is 5 + 3i. For example, the second page (i = 1) uses objects
  // 6, 7 and 8.
  for (int i = 0; i < n; ++i) copii += fmt::format("{} 0 R ", 3 + 3 * i);
  obiect("<< /Type /Catalog /Pages 2 0 R >>");
  obiect(fmt::format("<< /Type /Pages /Kids [{}] /Count {} >>", copii, n));
  for (int i = 0; i < n; ++i) {
    const int pagina = 3 + 3 * i;
    obiect(
        fmt::format("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 {} 842] /Contents {} 0 R "
                    "/Resources << /XObject << /Im0 {} 0 R >> >> >>",
                    601 + i, pagina + 1, pagina + 2));
    auto continut = fmt::format("% pagina {}\nq 595 0 0 842 0 0 cm /Im0 Do Q\n", i + 1);
    obiect(fmt::format("<< /Length {} >>\nstream\n{}\nendstream", continut.size(), continut));
    auto poza = i < int(poze.size()) ? poze[i] : std::string("\xff");
    // A page without a picture gets a single white 1 x 1 image, so every page still has something
    // to decode.
    const int latura = i < int(poze.size()) ? 300 : 1;
    obiect(
        fmt::format("<< /Type /XObject /Subtype /Image /Width {0} /Height {0} /ColorSpace "
                    "/DeviceGray /BitsPerComponent 8 /Length {1} >>\nstream\n{2}\nendstream",
                    latura, poza.size(), poza));
  }
  const auto xref = s.size();
  // Offsets are written as 10-digit fields, and the free entry for object 0 comes first; that is
  // why the count and /Size are one more than the number of objects.
  s += fmt::format("xref\n0 {}\n0000000000 65535 f \n", pozitii.size() + 1);
  for (auto p : pozitii) s += fmt::format("{:010} 00000 n \n", p);
  s += fmt::format("trailer\n<< /Size {} /Root 1 0 R >>\nstartxref\n{}\n%%EOF\n",
                   pozitii.size() + 1, xref);
  return s;
}

int pagini_in(const std::string& pdf) {
  int n = 0;
  // Comparing 12 characters tests the character after "/Type /Page", so the page tree's "/Type
  // /Pages" is not counted.
  for (std::size_t p = 0; (p = pdf.find("/Type /Page", p)) != std::string::npos; ++p)
    if (pdf.compare(p, 12, "/Type /Pages") != 0) ++n;
  return n;
}

void scrie(const fs::path& cale, const std::string& continut) {
  std::ofstream(cale, std::ios::binary) << continut;
}

void seteaza_timpul(const fs::path& cale, std::int64_t sec) {
  // Sets both the access time and the modification time to sec seconds after the epoch; the
  // listing is sorted by these times.
  timespec t[2] = {{sec, 0}, {sec, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, cale.c_str(), t, 0), 0);
}

struct Scanuri : ::testing::Test {
  DosarTemporar date;
  DosarTemporar scanuri;
  StareComuna stare{date.cale()};
  rulare::Runtime rulare{2, 2};
  server_dezvoltare::ServerDezvoltare server;

  // A random key is held in memory, so every test starts unlocked with an empty store.
  void SetUp() override {
    std::array<std::uint8_t, CheieDate::kMarime> k{};
    std::random_device r;
    for (auto& b : k) b = static_cast<std::uint8_t>(r());
    stare.retine_cheia(CheieDate(k));
  }

  // Signs in to the loopback server with its known account, then writes the server address and the
  // token into the store, which the send commands read back.
  void autentifica() {
    server.cere_codul(false);
    ASSERT_TRUE(server.porneste());
    auto client = api::ClientApi::nou(server.adresa());
    ASSERT_TRUE(client);
    auto r = api::teste::autentifica_la_server(*client, server_dezvoltare::kEmail,
                                               server_dezvoltare::kParola);
    ASSERT_TRUE(r) << r.error().text();
    auto* a = std::get_if<api::Autentificat>(&r->valoare);
    ASSERT_TRUE(a);
    auto baza = deschide_baza(stare);
    ASSERT_TRUE(baza) << baza.error();
    ASSERT_TRUE(baza->seteaza_setare("server", server.adresa()));
    ASSERT_TRUE(baza->seteaza_setare("token", a->token));
  }

  std::optional<std::string> setare(const std::string& cheie) {
    auto baza = deschide_baza(stare);
    EXPECT_TRUE(baza);
    // value() throws if the read failed, so a store error cannot pass as a missing setting.
    return baza->citeste_setare(cheie).value();
  }

  Raspuns apel(const std::string& nume, const Json& argumente = Json::object()) {
    return apeleaza(stare, rulare, nume, argumente.dump());
  }

  Raspuns trimite(const fs::path& teanc, const Json& bucati) {
    return apel("trimite_teanc", {{"cale", teanc.string()}, {"bucati", bucati}});
  }
};

server_dezvoltare::RaspunsProgramat raspuns(int status, std::string corp) {
  server_dezvoltare::RaspunsProgramat r;
  r.status = status;
  r.corp = std::move(corp);
  r.tip = "text/plain";
  return r;
}

void ok(const Raspuns& r, const std::string& asteptat) {
  EXPECT_TRUE(r.reusit) << r.text;
  EXPECT_EQ(r.text, asteptat);
}

void refuz(const Raspuns& r, const std::string& asteptat) {
  EXPECT_FALSE(r.reusit) << r.text;
  EXPECT_EQ(r.text, asteptat);
}

TEST_F(Scanuri, DosarulScanurilor) {
  // With no folder set, the folder reads as an empty string and the file list as empty.
  ok(apel("dosar_scanuri"), R"("")");
  ok(apel("fisiere_scanuri"), "[]");
  // The path is trimmed before it is checked, including a non-breaking space and a tab, so the
  // stored folder is the bare path.
  ok(apel("seteaza_dosar_scanuri", {{"cale", "  " + scanuri.cale().string() + "\u00A0\t"}}),
     "null");
  ok(apel("dosar_scanuri"), Json(scanuri.cale().string()).dump());
  scrie(scanuri.cale() / "fisier.pdf", "x");
  const Json gresite[] = {(scanuri.cale() / "fisier.pdf").string(),
                          (scanuri.cale() / "lipsa").string()};
  for (const auto& g : gresite)
    refuz(apel("seteaza_dosar_scanuri", {{"cale", g}}), "Dosarul nu există.");
  ok(apel("dosar_scanuri"), Json(scanuri.cale().string()).dump());
  // A path of only spaces clears the setting.
  ok(apel("seteaza_dosar_scanuri", {{"cale", "   "}}), "null");
  ok(apel("dosar_scanuri"), R"("")");
  ok(apel("fisiere_scanuri"), "[]");

  stare.uita_cheia();
  // The path is checked before the lock: while locked a missing folder still gets "Dosarul nu
  // există." and not BLOCAT.
  refuz(apel("seteaza_dosar_scanuri", {{"cale", (scanuri.cale() / "lipsa").string()}}),
        "Dosarul nu există.");
  for (const char* c : {"seteaza_dosar_scanuri", "dosar_scanuri", "fisiere_scanuri",
                        "citeste_teanc", "trimite_teanc"})
    refuz(apel(c, {{"cale", scanuri.cale().string()}, {"bucati", Json::array()}}), "BLOCAT");
}

TEST_F(Scanuri, ListareaFiltrataSiOrdonata) {
  const auto& d = scanuri.cale();
  struct Fisier {
    const char* nume;
    std::int64_t timp;
  };
  // Each file is as many bytes long as its name, so the expected sizes below are strlen of the
  // name. The times fix the order: 3000, 2000, 1000.
  for (const Fisier& f : std::initializer_list<Fisier>{{"a.PDF", 1000},
                                                       {"b.pdf", 3000},
                                                       {"Mixt.Pdf", 2000},
                                                       {"c.pdf.bak", 5000},
                                                       {"d.pdfx", 5000},
                                                       {".pdf", 5000},
                                                       {"fara", 5000}}) {
    scrie(d / f.nume, std::string(std::strlen(f.nume), 'x'));
    seteaza_timpul(d / f.nume, f.timp);
  }
  fs::create_directories(d / "e.pdf");
  fs::create_directories(d / "trimise");
  scrie(d / "trimise" / "vechi.pdf", "x");
  // Entries that cannot be examined are left out; the rest is still listed.
  fs::create_symlink(d / "lipsa", d / "rupt.pdf");
  // A broken link and a link to itself cannot be examined; they are skipped and do not fail the
  // listing.
  fs::create_symlink(d / "bucla.pdf", d / "bucla.pdf");
  ASSERT_TRUE(apel("seteaza_dosar_scanuri", {{"cale", d.string()}}).reusit);
  auto r = apel("fisiere_scanuri");
  ASSERT_TRUE(r.reusit) << r.text;
  Json asteptat = Json::array();
  // Only regular files whose name ends in .pdf, in any letter case and with something before it,
  // are kept. Directories, the trimise subfolder's files and other extensions are left out, and
  // the newest comes first.
  for (const char* n : {"b.pdf", "Mixt.Pdf", "a.PDF"})
    asteptat.push_back(
        Json{{"cale", (d / n).string()}, {"nume", n}, {"dimensiune", std::strlen(n)}});
  EXPECT_EQ(r.text, asteptat.dump());

  fs::remove_all(d);
  r = apel("fisiere_scanuri");
  EXPECT_FALSE(r.reusit);
  // A folder that has vanished makes the listing fail with the system's reason after the prefix.
  EXPECT_TRUE(r.text.starts_with(fmt::format("Nu pot citi dosarul {}: ", d.string()))) << r.text;
  fs::create_directories(d);
}

// Only a regular file (links followed) is read as a stack, and only up to the
// cap; anything else is refused before it is read, so neither a device nor a
// FIFO nobody writes to can hold the call. Both commands read the same way.
TEST_F(Scanuri, CitesteTeanculErori) {
  autentifica();
  const auto& d = scanuri.cale();
  scrie(d / "text.pdf", "nu este un pdf");
  scrie(d / "gol.pdf", pdf_pagini(3));
  fs::create_symlink(d / "gol.pdf", d / "legatura.pdf");
  fs::create_symlink("/dev/zero", d / "zero.pdf");
  ASSERT_EQ(mkfifo((d / "canal.pdf").c_str(), 0600), 0);
  {  // one byte past the cap, with no block of it on disk
    // Creates the file empty; resize_file then extends it without writing any blocks.
    std::ofstream mare(d / "mare.pdf", std::ios::binary);
  }
  // 2 << 30 is 2 GiB, 2147483648 bytes, so the file is 2147483649 bytes: exactly one byte over the
  // limit.
  fs::resize_file(d / "mare.pdf", (std::uintmax_t{2} << 30) + 1);
  const std::string dosar = "Nu pot citi fișierul: calea duce la un dosar, nu la un fișier";
  const std::string dispozitiv =
      "Nu pot citi fișierul: calea duce la un dispozitiv, nu la un fișier";
  struct Caz {
    fs::path cale;
    std::string asteptat;  // the answer, or the start of a refusal when `prefix`
    bool reusit = false;
    bool prefix = false;
  };
  const std::vector<Caz> cazuri{
      {d / "lipsa.pdf", "Nu pot citi fișierul: No such file or directory"},
      {d / "text.pdf", "Nu pot citi PDF-ul: ", false, true},
      {d / "gol.pdf", R"({"pagini":3,"bucati":[],"nerepartizate":[1,2,3]})", true},
      {d / "legatura.pdf", R"({"pagini":3,"bucati":[],"nerepartizate":[1,2,3]})", true},
      {d, dosar},
      {"/dev/zero", dispozitiv},
      {d / "zero.pdf", dispozitiv},
      {d / "canal.pdf", "Nu pot citi fișierul: calea duce la un canal (FIFO), nu la un fișier"},
      {d / "mare.pdf",
       "Nu pot citi fișierul: are mai mult de 2 GiB, cât poate avea cel mult un teanc"},
  };
  // One piece of one page, used to check that the send refuses a bad stack in the same words as
  // the read.
  const Json o_bucata = Json::array({{{"tip", "CERE"}, {"id", kId1}, {"pagini", {1}}}});
  for (const auto& c : cazuri) {
    SCOPED_TRACE(c.cale);
    auto r = apel("citeste_teanc", {{"cale", c.cale.string()}});
    EXPECT_EQ(r.reusit, c.reusit) << r.text;
    if (c.prefix)
      EXPECT_TRUE(r.text.starts_with(c.asteptat)) << r.text;
    else
      EXPECT_EQ(r.text, c.asteptat);
    // The send reads the stack anew before cutting; a PDF it cannot read
    // fails piece by piece instead.
    if (!c.reusit && !c.prefix) refuz(trimite(c.cale, o_bucata), c.asteptat);
  }
  // None of the refused reads or sends reached the server.
  EXPECT_TRUE(server.fisiere().empty());
}

TEST_F(Scanuri, CitesteSiTrimitePieseleGasite) {
  autentifica();
  const auto teanc = scanuri.cale() / "teanc.pdf";
  // The first code is in lower case, with a leading space and a trailing newline, and it is still
  // read; the ids come back in upper case.
  scrie(teanc, pdf_pagini(4, {poza_cu_qr(" zv1-cere-" + kId1 + "-1-2\n"), poza_cu_qr(""),
                              poza_cu_qr("ZV1-EVAL-" + kId2 + "-1-1"), poza_cu_qr("")}));
  auto citit = apel("citeste_teanc", {{"cale", teanc.string()}});
  // The CERE code announces 2 pages, so the blank page 2 joins it. The EVAL piece is complete
  // after its single page 3, which leaves the blank page 4 unassigned.
  ok(citit, Json{{"pagini", 4},
                 {"bucati",
                  {{{"tip", "CERE"},
                    {"id", mare(kId1)},
                    {"eticheta", "Cerere"},
                    {"pagini", {1, 2}},
                    {"total_asteptat", 2},
                    {"complet", true}},
                   {{"tip", "EVAL"},
                    {"id", mare(kId2)},
                    {"eticheta", "Evaluare"},
                    {"pagini", {3}},
                    {"total_asteptat", 1},
                    {"complet", true}}}},
                 {"nerepartizate", {4}}}
                .dump());
  // What the page sends back: the pieces as read, other keys included.
  auto r = trimite(teanc, Json::parse(citit.text)["bucati"]);
  // Both pieces were sent, so the stack is moved into a trimise folder beside it, keeping its
  // name.
  ok(r, Json{{"trimise", 2},
             {"esuate", 0},
             {"mesaje", Json::array()},
             {"mutat_in", (scanuri.cale() / "trimise" / "teanc.pdf").string()}}
            .dump());
  auto primite = server.fisiere();
  ASSERT_EQ(primite.size(), 2u);
  EXPECT_EQ(primite[0].tinta, "/v1/scanuri/document/ZV1-CERE-" + mare(kId1) + "-1-2");
  EXPECT_EQ(primite[1].tinta, "/v1/scanuri/document/ZV1-EVAL-" + mare(kId2) + "-1-1");
  EXPECT_EQ(pagini_in(primite[0].continut), 2);
  EXPECT_EQ(pagini_in(primite[1].continut), 1);
}

TEST_F(Scanuri, TrimiteFaraSesiuneSauBucati) {
  const auto teanc = scanuri.cale() / "teanc.pdf";
  scrie(teanc, pdf_pagini(2));
  // With no token the send is refused before anything else is checked, even with an empty list of
  // pieces.
  refuz(trimite(teanc, Json::array()), "NEAUTENTIFICAT");
  autentifica();
  refuz(trimite(teanc, Json::array()), "Nu ați ales nicio bucată de trimis.");
  // A piece with no pages is neither sent nor counted; with nothing sent, the stack is not moved.
  ok(trimite(teanc, Json::array({{{"tip", "CERE"}, {"id", kId1}, {"pagini", Json::array()}}})),
     R"({"trimise":0,"esuate":0,"mesaje":[],"mutat_in":null})");
  // Pieces can also be given as [type, id, pages] arrays; a missing stack is refused as a whole.
  refuz(trimite(scanuri.cale() / "lipsa.pdf", Json::array({Json::array({"CERE", kId1, {1}})})),
        "Nu pot citi fișierul: No such file or directory");
  EXPECT_TRUE(fs::exists(teanc));
  EXPECT_TRUE(server.fisiere().empty());
}

TEST_F(Scanuri, TrimiteToateSiMutaFaraSaInlocuiasca) {
  autentifica();
  const auto d = scanuri.cale();
  fs::create_directories(d / "trimise");
  scrie(d / "trimise" / "teanc.PDF", "vechi");
  scrie(d / "trimise" / "teanc-1.pdf", "vechi-1");
  const auto teanc = d / "teanc.PDF";
  scrie(teanc, pdf_pagini(4));
  // The type is accepted in lower case. Pages 3 and 1 go out in page order, and repeated pages or
  // pages past the end are dropped from the cut.
  auto r = trimite(teanc, Json::array({{{"tip", "cere"}, {"id", kId1}, {"pagini", {3, 1}}},
                                       {{"tip", "EVAL"}, {"id", kId2}, {"pagini", {2, 2, 99}}}}));
  ok(r, Json{{"trimise", 2},
             {"esuate", 0},
             {"mesaje", Json::array()},
             {"mutat_in", (d / "trimise" / "teanc-2.pdf").string()}}
            .dump());
  // Both destination names are already taken, so the move picks teanc-2.pdf with a lower-case
  // extension and overwrites neither file.
  EXPECT_FALSE(fs::exists(teanc));
  EXPECT_EQ(fs::file_size(d / "trimise" / "teanc.PDF"), 5u);
  EXPECT_EQ(fs::file_size(d / "trimise" / "teanc-1.pdf"), 7u);

  auto primite = server.fisiere();
  ASSERT_EQ(primite.size(), 2u);
  EXPECT_EQ(primite[0].tinta, "/v1/scanuri/document/ZV1-CERE-" + mare(kId1) + "-1-2");
  EXPECT_EQ(primite[0].nume_fisier, "cere-" + kId1 + "-scanat.pdf");
  EXPECT_EQ(primite[0].camp, "fisier");
  EXPECT_EQ(primite[0].tip, "application/pdf");
  EXPECT_EQ(pagini_in(primite[0].continut), 2);
  // Pages 1 and 3 are present, page 2 is absent, and page 1 comes before page 3.
  EXPECT_NE(primite[0].continut.find("601 842"), std::string::npos);
  EXPECT_NE(primite[0].continut.find("603 842"), std::string::npos);
  EXPECT_EQ(primite[0].continut.find("602 842"), std::string::npos);
  EXPECT_LT(primite[0].continut.find("601 842"), primite[0].continut.find("603 842"));
  // N counts the entries as given, repeats and missing pages included.
  EXPECT_EQ(primite[1].tinta, "/v1/scanuri/document/ZV1-EVAL-" + mare(kId2) + "-1-3");
  EXPECT_EQ(pagini_in(primite[1].continut), 1);

  // A stack from another folder moves beside itself.
  DosarTemporar alt;
  scrie(alt.cale() / "x.pdf", pdf_pagini(1));
  // Here the trimise folder does not exist yet; it is created beside this stack.
  ok(trimite(alt.cale() / "x.pdf", Json::array({Json::array({"CERE", kId1, {1}})})),
     Json{{"trimise", 1},
          {"esuate", 0},
          {"mesaje", Json::array()},
          {"mutat_in", (alt.cale() / "trimise" / "x.pdf").string()}}
         .dump());
}

TEST_F(Scanuri, BucatiRefuzateNuMutaTeancul) {
  autentifica();
  const auto teanc = scanuri.cale() / "teanc.pdf";
  scrie(teanc, pdf_pagini(3));
  // Programmed answers: a 500 whose body becomes the message, and a 422 with an empty body, which
  // gets the generic failure message.
  server.programeaza("POST", "/v1/scanuri/document/ZV1-EVAL-" + mare(kId2) + "-1-1",
                     raspuns(500, "refuzat de server"));
  server.programeaza("POST", "/v1/scanuri/document/ZV1-RAPS-" + mare(kId3) + "-1-1",
                     raspuns(422, ""));
  auto r = trimite(teanc, Json::array({
                              Json::array({"CERE", kId1, {1}}),
                              Json::array({"EVAL", kId2, {2}}),
                              Json::array({"RAPS", kId3, {3}}),
                              Json::array({"CERE", kId1, {7}}),
                              Json::array({"CERE", "abc", {1}}),
                              Json::array({"NUEXISTA", kId1, {1}}),
                              Json::array({"CERE", "ăîșțâăîșțâăîșțâăîșțâăîșț", {1}}),
                              Json::array({"CERE", "../../v1/semnaturi/docum", {1}}),
                          }));
  const std::string invalid = "tipul sau identificatorul documentului nu este valid";
  // Each message starts with the type and the first six characters of the id. A page past the end
  // leaves nothing to send. A short id, an unknown type, non-hex characters or path parts are
  // refused before any request, so only the first CERE reaches the server.
  ok(r,
     Json{{"trimise", 1},
          {"esuate", 7},
          {"mesaje",
           {"EVAL 012345: refuzat de server", "RAPS ffffff: trimitere eșuată",
            "CERE 65a1f0: Nicio pagină de păstrat.", "CERE abc: " + invalid,
            "NUEXISTA 65a1f0: " + invalid, "CERE ăîșțâă: " + invalid, "CERE ../../: " + invalid}},
          {"mutat_in", nullptr}}
         .dump());
  // Any failed piece keeps the stack where it is.
  EXPECT_TRUE(fs::exists(teanc));
  ASSERT_EQ(server.fisiere().size(), 1u);

  // A stack that is no PDF fails every piece that has pages.
  scrie(teanc, "nu este un pdf");
  // An unreadable PDF does not refuse the whole call: the piece fails with the parser's reason,
  // and the count says so.
  r = trimite(teanc, Json::array({Json::array({"CERE", kId1, {1}})}));
  ASSERT_TRUE(r.reusit) << r.text;
  auto j = Json::parse(r.text);
  EXPECT_EQ(j["trimise"], 0);
  EXPECT_EQ(j["esuate"], 1);
  EXPECT_TRUE(j["mesaje"][0].get<std::string>().starts_with("CERE 65a1f0: Nu pot citi PDF-ul: "));
  EXPECT_TRUE(j["mutat_in"].is_null());
}

TEST_F(Scanuri, SesiuneExpirataLaADouaBucata) {
  autentifica();
  const auto teanc = scanuri.cale() / "teanc.pdf";
  scrie(teanc, pdf_pagini(3));
  // The second piece gets a 401, which stops the whole call with NEAUTENTIFICAT.
  server.programeaza("POST", "/v1/scanuri/document/ZV1-EVAL-" + mare(kId2) + "-1-1",
                     raspuns(401, R"({"message":"Unauthorized"})"));
  refuz(trimite(teanc,
                Json::array({Json::array({"CERE", kId1, {1}}), Json::array({"EVAL", kId2, {2}}),
                             Json::array({"RAPS", kId3, {3}})})),
        "NEAUTENTIFICAT");
  auto primite = server.fisiere();
  ASSERT_EQ(primite.size(), 1u);
  EXPECT_EQ(primite[0].tinta, "/v1/scanuri/document/ZV1-CERE-" + mare(kId1) + "-1-1");
  // After the 401 the third piece was never sent, the stored token is removed, and the stack stays
  // in place.
  EXPECT_FALSE(setare("token"));
  EXPECT_TRUE(fs::exists(teanc));
}

}  // namespace
}  // namespace ziri::comenzi
