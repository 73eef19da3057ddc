/*
 * Provides test fixtures for the token tests: a private SoftHSM token in a temp folder, access to
 * the stub module's controls, and helpers that build a PDF, run shell commands, write files and
 * read a signing time back out. TokenProba fills its folder by running the PKI script or copying
 * the fixture, then sets the process-wide SOFTHSM2_CONF to a config inside it. Only then does it
 * look up the slot of the "Ziri Test" token. adauga_certificat works later in that same pki folder
 * through ruleaza.
 */
#include "mediu.h"

#include <dlfcn.h>
#include <fmt/format.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <stdexcept>

namespace ziri::token::proba {

namespace fs = std::filesystem;

const std::string kModulProba = ZIRI_MODUL_PROBA;

// mkdtemp replaces the six X's in place, which is why the string's own buffer is passed; a failure
// throws.
fs::path dosar_temporar(const std::string& prefix) {
  auto sablon = (fs::temp_directory_path() / (prefix + "-XXXXXX")).string();
  if (!mkdtemp(sablon.data())) throw std::runtime_error("mkdtemp");
  return sablon;
}

TokenProba::TokenProba(Sursa fel) : dosar_(dosar_temporar("ziri-token")) {
  if (fel == Sursa::Noua) {
    // The script path and folder are single-quoted for the shell; a failing script's merged output
    // goes into the exception.
    auto iesire = ruleaza(fmt::format("'{}' '{}'", ZIRI_SCRIPT_PKI, dosar_.string()));
    if (iesire.cod != 0) throw std::runtime_error("the test token was not made: " + iesire.text);
  } else {
    const fs::path sursa = ZIRI_PKI_PROBA;
    // The copy needs the fixture test to have run first, so its absence is reported with that
    // step.
    if (!fs::exists(sursa / "tokens"))
      throw std::runtime_error(
          "the SoftHSM fixture is missing; run the token_pki_proba test first");
    fs::copy(sursa / "tokens", dosar_ / "tokens", fs::copy_options::recursive);
    fs::copy(sursa / "pki", dosar_ / "pki", fs::copy_options::recursive);
  }
  auto conf = dosar_ / "softhsm2.conf";
  std::ofstream(conf) << "directories.tokendir = " << (dosar_ / "tokens").string()
                      << "\nobjectstore.backend = file\nlog.level = ERROR\n";
  // Overwrites any earlier value, so the latest TokenProba's config is the one in force.
  setenv("SOFTHSM2_CONF", conf.c_str(), 1);
  auto drivere = descopera_driverele({{{"SoftHSM", {kSoftHsm}}}, {}});
  // Only the first driver found is searched; a token labelled otherwise, or no token at all, ends
  // in the throw below.
  for (const auto& t : drivere.empty() ? std::vector<InfoToken>{} : drivere[0].tokenuri)
    if (t.eticheta == "Ziri Test") {
      slot_ = t.slot;
      return;
    }
  throw std::runtime_error("the SoftHSM fixture token is not listed");
}

TokenProba::~TokenProba() {
  std::error_code ec;
  // The error_code overload keeps the destructor from throwing.
  fs::remove_all(dosar_, ec);
}

Octeti TokenProba::der(const std::string& nume) const {
  // A missing file gives an empty vector rather than an error.
  std::ifstream f(dosar_ / "pki" / (nume + ".der"), std::ios::binary);
  return Octeti(std::istreambuf_iterator<char>(f), {});
}

namespace {

// The instant as `openssl ca` takes it: YYYYMMDDHHMMSSZ, in UTC.
std::string moment_openssl(std::chrono::system_clock::time_point t) {
  // Converted with gmtime_r, so the text is UTC whatever TZ the tests run in.
  const std::time_t secunde = std::chrono::system_clock::to_time_t(t);
  std::tm utc{};
  gmtime_r(&secunde, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y%m%d%H%M%SZ", &utc);
  return text;
}

}  // namespace

void TokenProba::adauga_certificat(const std::string& id,
                                   std::chrono::system_clock::time_point de_la,
                                   std::chrono::system_clock::time_point pana_la) const {
  const auto pki = dosar_ / "pki";
  // One && chain: the first failing step stops the rest, and its output becomes the exception
  // text. The certificate reuses the fixture's expirat.csr. id names the files and serves as key
  // and certificate id and label.
  auto iesire = ruleaza(fmt::format(
      "cd '{0}' && openssl ca -batch -utf8 -config ca.cnf -cert intermediar.pem -keyfile ca.key "
      "-in expirat.csr -startdate {1} -enddate {2} -notext -out adaugat{3}.pem && "
      "openssl x509 -in adaugat{3}.pem -outform DER -out adaugat{3}.der && "
      "softhsm2-util --import titular.key --token 'Ziri Test' --pin {4} --id {3} --label {3} && "
      "pkcs11-tool --module '{5}' --token-label 'Ziri Test' --login --pin {4} "
      "--write-object adaugat{3}.der --type cert --id {3} --label {3}",
      pki.string(), moment_openssl(de_la), moment_openssl(pana_la), id, kPin, kSoftHsm));
  if (iesire.cod != 0) throw std::runtime_error("the certificate was not added: " + iesire.text);
}

Stub::Stub() {
  // Opening the same path yields the handle the code under test gets, so the controls act on the
  // module it uses.
  biblioteca_ = dlopen(kModulProba.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!biblioteca_) throw std::runtime_error(dlerror());
  configureaza_ = reinterpret_cast<ProbaConfigureaza>(dlsym(biblioteca_, "proba_configureaza"));
  apeluri_ = reinterpret_cast<ProbaApeluri>(dlsym(biblioteca_, "proba_apeluri"));
  ultimul_id_ = reinterpret_cast<ProbaUltimulIdCheie>(dlsym(biblioteca_, "proba_ultimul_id_cheie"));
  if (!configureaza_ || !apeluri_ || !ultimul_id_)
    throw std::runtime_error("stub controls missing");
}

Stub::~Stub() { dlclose(biblioteca_); }

Octeti pdf_simplu(int pagini) {
  std::vector<std::string> obiecte;
  std::string copii;
  // Objects 1 and 2 are the catalog and page tree; page i is object 3+2i and its content stream is
  // 4+2i. For two pages the kids are "3 0 R 5 0 R ".
  for (int i = 0; i < pagini; ++i) copii += fmt::format("{} 0 R ", 3 + 2 * i);
  obiecte.push_back("<< /Type /Catalog /Pages 2 0 R >>");
  obiecte.push_back(fmt::format("<< /Type /Pages /Kids [{}] /Count {} >>", copii, pagini));
  for (int i = 0; i < pagini; ++i) {
    auto continut = fmt::format("BT /F1 24 Tf 72 720 Td (Pagina {}) Tj ET", i + 1);
    obiecte.push_back(
        fmt::format("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents {} 0 R "
                    "/Resources << /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont "
                    "/Helvetica >> >> >> >>",
                    4 + 2 * i));
    obiecte.push_back(
        fmt::format("<< /Length {} >>\nstream\n{}\nendstream", continut.size(), continut));
  }
  std::string text = "%PDF-1.7\n";
  std::vector<std::size_t> pozitii;
  for (std::size_t i = 0; i < obiecte.size(); ++i) {
    // Each object's byte offset, recorded before it is written, for the xref table.
    pozitii.push_back(text.size());
    text += fmt::format("{} 0 obj\n{}\nendobj\n", i + 1, obiecte[i]);
  }
  auto xref = text.size();
  // The xref covers the free head entry 0 plus every object. Each entry is exactly 20 bytes: a
  // ten-digit zero-padded offset, with the space before the newline making up the width.
  text += fmt::format("xref\n0 {}\n0000000000 65535 f \n", obiecte.size() + 1);
  for (auto p : pozitii) text += fmt::format("{:010} 00000 n \n", p);
  text += fmt::format("trailer\n<< /Size {} /Root 1 0 R >>\nstartxref\n{}\n%%EOF\n",
                      obiecte.size() + 1, xref);
  return Octeti(text.begin(), text.end());
}

Iesire ruleaza(const std::string& comanda) {
  Iesire iesire;
  // stderr is merged into the captured text. If popen fails, the result keeps cod -1 and empty
  // text; a command ended by a signal also reports -1.
  FILE* p = popen((comanda + " 2>&1").c_str(), "r");
  if (!p) return iesire;
  std::array<char, 4096> bucata;
  while (auto n = fread(bucata.data(), 1, bucata.size(), p)) iesire.text.append(bucata.data(), n);
  int stare = pclose(p);
  iesire.cod = WIFEXITED(stare) ? WEXITSTATUS(stare) : -1;
  return iesire;
}

void scrie_fisier(const fs::path& cale, const Octeti& octeti) {
  std::ofstream(cale, std::ios::binary)
      .write(reinterpret_cast<const char*>(octeti.data()),
             static_cast<std::streamsize>(octeti.size()));
}

// Reads the last /ByteRange, whose second and third numbers bound the hex Contents: a is the
// offset of '<' and b is the offset just past '>'.
std::string moment_semnare(const Octeti& pdf) {
  std::string text(pdf.begin(), pdf.end());
  auto cheie = text.rfind("/ByteRange");
  if (cheie == std::string::npos) return {};
  std::size_t inceput = 0, a = 0, b = 0, l = 0;
  if (std::sscanf(text.c_str() + cheie, "/ByteRange [%zu %zu %zu %zu", &inceput, &a, &b, &l) != 4 ||
      b > text.size())
    return {};
  b -= 1;  // the '>' of the hex string
  std::string der;
  // Takes hex pairs from after '<' to before '>'. With ByteRange 0 100 200 ..., offsets 101 to 198
  // give 49 DER bytes.
  for (auto i = a + 1; i + 1 < b; i += 2)
    der.push_back(static_cast<char>(std::stoi(text.substr(i, 2), nullptr, 16)));
  // signingTime: its OID, then SET { UTCTime (13 bytes) }.
  const std::string oid("\x06\x09\x2A\x86\x48\x86\xF7\x0D\x01\x09\x05\x31\x0F\x17\x0D", 15);
  auto p = der.find(oid);
  if (p == std::string::npos) return {};
  // The 13 bytes right after the SET and UTCTime headers are the time text.
  return der.substr(p + oid.size(), 13);
}

}  // namespace ziri::token::proba
