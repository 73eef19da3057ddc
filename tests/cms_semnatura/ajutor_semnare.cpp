/*
 * Test helpers for CMS signatures, built on the openssl command line and libcrypto. They run shell
 * commands and capture their output and exit code, read and write files as bytes, and build a
 * three-level certificate chain in a given directory. Pki's constructor must run first: it leaves
 * the root certificate path, the DER chain and the loaded holder key that semneaza and
 * verifica_cms use. verifica_cms writes fixed file names in the directory it is given, so each
 * call replaces the files of the previous one. citeste_der splits DER bytes into a tree of nodes,
 * and sha256 hashes bytes.
 */
#include "ajutor_semnare.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>

namespace ajutor {

namespace fs = std::filesystem;

// Adds 2>&1 so stderr lands in text together with stdout, then reads until EOF. cod is set to the
// exit status, or to -1 when the child did not exit normally (for example, when a signal killed
// it). If popen fails, the result comes back as it was default-constructed.
Iesire ruleaza(const std::string& comanda) {
  Iesire r;
  FILE* p = popen((comanda + " 2>&1").c_str(), "r");
  if (!p) return r;
  std::array<char, 4096> buf;
  while (auto n = fread(buf.data(), 1, buf.size(), p)) r.text.append(buf.data(), n);
  int stare = pclose(p);
  r.cod = WIFEXITED(stare) ? WEXITSTATUS(stare) : -1;
  return r;
}

Octeti citeste(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return Octeti(std::istreambuf_iterator<char>(f), {});
}

void scrie(const fs::path& p, std::span<const std::uint8_t> octeti) {
  std::ofstream f(p, std::ios::binary);
  f.write(reinterpret_cast<const char*>(octeti.data()),
          static_cast<std::streamsize>(octeti.size()));
}

namespace {

// Turns a non-zero cod, -1 included, into an exception that carries the command and its output, so
// any failed openssl step stops Pki's constructor.
void cere(const std::string& comanda) {
  auto r = ruleaza(comanda);
  if (r.cod != 0) throw std::runtime_error(comanda + "\n" + r.text);
}

// Puts a path in single quotes so the shell passes it as one argument even when it has spaces.
std::string c(const fs::path& p) { return "'" + p.string() + "'"; }

}  // namespace

// The root is self-signed, with its CA extensions given inline. The intermediate is signed by the
// root with serial 2 and ca.ext, and the holder by the intermediate with serial 3 and titular.ext,
// which marks it as no CA with signing usages. -nodes leaves the keys unencrypted, so
// PEM_read_PrivateKey needs no passphrase, and -utf8 keeps the diacritics in the subjects.
Pki::Pki(const fs::path& d) {
  ca = d / "radacina.pem";
  cheie = d / "titular.key";
  std::ofstream(d / "ca.ext")
      << "basicConstraints=critical,CA:TRUE\nkeyUsage=critical,keyCertSign,cRLSign\n";
  std::ofstream(d / "titular.ext")
      << "basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature,nonRepudiation\n";
  cere(
      "openssl req -x509 -newkey rsa:2048 -nodes -days 3650 -utf8 -subj '/CN=Rădăcină "
      "Test/O=ZULVO/C=RO'"
      " -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign"
      " -keyout " +
      c(d / "radacina.key") + " -out " + c(ca));
  cere(
      "openssl req -newkey rsa:2048 -nodes -utf8 -subj '/CN=Intermediar Test/O=ZULVO/C=RO' "
      "-keyout " +
      c(d / "intermediar.key") + " -out " + c(d / "intermediar.csr"));
  cere("openssl x509 -req -days 3650 -in " + c(d / "intermediar.csr") + " -CA " + c(ca) +
       " -CAkey " + c(d / "radacina.key") + " -set_serial 2 -extfile " + c(d / "ca.ext") +
       " -out " + c(d / "intermediar.pem"));
  cere(
      "openssl req -newkey rsa:2048 -nodes -utf8 -subj '/CN=Ștefan Țăranu/O=Școala "
      "Gimnazială/C=RO' -keyout " +
      c(cheie) + " -out " + c(d / "titular.csr"));
  cere("openssl x509 -req -days 3650 -in " + c(d / "titular.csr") + " -CA " +
       c(d / "intermediar.pem") + " -CAkey " + c(d / "intermediar.key") +
       " -set_serial 3 -extfile " + c(d / "titular.ext") + " -out " + c(d / "titular.pem"));
  // lant gets the DER certificates in this order: holder first, then intermediate, then root.
  for (const char* nume : {"titular", "intermediar", "radacina"}) {
    fs::path der = d / (std::string(nume) + ".der");
    cere("openssl x509 -in " + c(d / (std::string(nume) + ".pem")) + " -outform DER -out " +
         c(der));
    lant.push_back(citeste(der));
  }
  std::unique_ptr<FILE, int (*)(FILE*)> f(fopen(cheie.c_str(), "r"), fclose);
  if (!f) throw std::runtime_error("cheia lipsește");
  EVP_PKEY* k = PEM_read_PrivateKey(f.get(), nullptr, nullptr, nullptr);
  if (!k) throw std::runtime_error("cheia nu se citește");
  // The key is held in a shared_ptr<void> whose deleter calls EVP_PKEY_free, so copies of a Pki
  // share one key, which is freed with the last copy.
  cheie_incarcata =
      std::shared_ptr<void>(k, [](void* p) { EVP_PKEY_free(static_cast<EVP_PKEY*>(p)); });
}

// EVP_DigestSign is called twice. With a null buffer it gives an upper bound for n; the second
// call signs and shrinks n to the real length, which resize keeps. A missing key and every failing
// call give the same message.
std::expected<Octeti, std::string> Pki::semneaza(std::span<const std::uint8_t> date) const {
  auto* k = static_cast<EVP_PKEY*>(cheie_incarcata.get());
  std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  std::size_t n = 0;
  if (!k || EVP_DigestSignInit(ctx.get(), nullptr, EVP_sha256(), nullptr, k) != 1 ||
      EVP_DigestSign(ctx.get(), nullptr, &n, date.data(), date.size()) != 1)
    return std::unexpected("semnarea software a eșuat");
  Octeti s(n);
  if (EVP_DigestSign(ctx.get(), s.data(), &n, date.data(), date.size()) != 1)
    return std::unexpected("semnarea software a eșuat");
  s.resize(n);
  return s;
}

// -content supplies the detached data and -binary keeps its bytes from line-ending conversion.
// -purpose any stops the certificate purpose check from rejecting the holder. The caller reads cod
// and text from the result.
Iesire verifica_cms(const fs::path& d, const Pki& pki, std::span<const std::uint8_t> cms,
                    std::span<const std::uint8_t> continut) {
  scrie(d / "semnatura.der", cms);
  scrie(d / "continut.bin", continut);
  return ruleaza("openssl cms -verify -binary -inform DER -in " + c(d / "semnatura.der") +
                 " -content " + c(d / "continut.bin") + " -CAfile " + c(pki.ca) +
                 " -purpose any -out /dev/null");
}

namespace {

// Reads one tag-length-value at i, with a one-byte tag. A length byte below 0x80 is the length
// itself; 0x81 to 0x84 mean that many big-endian length bytes follow, so 30 82 01 0A is a SEQUENCE
// of 266 bytes, while 0x80 and longer forms throw. When bit 0x20 is set, the contents are read
// again as children that must fill them exactly. tot keeps the header plus the contents, and i
// ends just after the element.
Nod citeste_nod(std::span<const std::uint8_t> o, std::size_t& i) {
  auto lipsa = [] { throw std::runtime_error("DER trunchiat"); };
  if (i + 2 > o.size()) lipsa();
  std::size_t inceput = i;
  Nod n;
  n.tag = o[i++];
  std::size_t lungime = o[i++];
  if (lungime & 0x80) {
    int k = lungime & 0x7f;
    if (k == 0 || k > 4) throw std::runtime_error("lungime DER nedefinită sau prea mare");
    lungime = 0;
    for (; k > 0; --k) {
      if (i >= o.size()) lipsa();
      lungime = lungime << 8 | o[i++];
    }
  }
  if (i + lungime > o.size()) lipsa();
  n.continut.assign(o.begin() + static_cast<long>(i), o.begin() + static_cast<long>(i + lungime));
  if (n.tag & 0x20) {
    std::size_t j = 0;
    while (j < n.continut.size()) n.copii.push_back(citeste_nod(n.continut, j));
  }
  i += lungime;
  n.tot.assign(o.begin() + static_cast<long>(inceput), o.begin() + static_cast<long>(i));
  return n;
}

}  // namespace

Nod citeste_der(std::span<const std::uint8_t> octeti, bool rest_permis) {
  std::size_t i = 0;
  Nod n = citeste_nod(octeti, i);
  // Unless rest_permis is set, the first element must end exactly at the last byte.
  if (!rest_permis && i != octeti.size()) throw std::runtime_error("octeți după elementul DER");
  return n;
}

// r is sized to the 32 bytes of a SHA-256 digest before EVP_Digest fills it.
Octeti sha256(std::span<const std::uint8_t> octeti) {
  Octeti r(32);
  unsigned n = 0;
  EVP_Digest(octeti.data(), octeti.size(), r.data(), &n, EVP_sha256(), nullptr);
  return r;
}

}  // namespace ajutor
