// What a log-in and the token leave behind: once a command has answered, no
// copy of the password, the two-step code or the token PIN, nor any 12 bytes
// of one, is left anywhere in the process's writable memory (heap, every
// thread's stack, the data of every library), freed memory included.
//
// Every copy found is one the program made: the server runs in a process of
// its own, and the token's module never sees the test's PIN (the stub logs in
// with a stand-in). Not checked here: the copies a real module makes of the
// PIN it is given; the shell's and the web view's copies of the page's
// message, which hold the secrets before the bridge gets them; and copies on
// a stack that later calls have already written over.
#include <fcntl.h>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <new>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "comenzi/apel.h"
#include "comenzi/poarta.h"
#include "rulare/rulare.h"
#include "seif/dosar_temp.h"
#include "seif/seif.h"
#include "server_dezvoltare.h"
#include "token/mediu.h"

extern char** environ;

// Freed C++ blocks are kept as they were left and never handed out again: a
// copy of a secret freed unwiped stays whole where it was, for the search to
// find, instead of being written over by chance. (The program's C blocks,
// libcurl's among them, are freed as usual.)
void* operator new(std::size_t n) {
  if (void* p = std::malloc(n == 0 ? 1 : n)) return p;
  throw std::bad_alloc();
}
void* operator new(std::size_t n, std::align_val_t a) {
  const auto aliniere = static_cast<std::size_t>(a);
  if (void* p = std::aligned_alloc(aliniere, (n + aliniere - 1) / aliniere * aliniere)) return p;
  throw std::bad_alloc();
}
void operator delete(void*) noexcept {}
void operator delete(void*, std::size_t) noexcept {}
void operator delete(void*, std::align_val_t) noexcept {}
void operator delete(void*, std::size_t, std::align_val_t) noexcept {}

namespace ziri::comenzi {
namespace {

namespace sd = ziri::server_dezvoltare;
namespace proba = ziri::token::proba;
using OJson = nlohmann::ordered_json;
using namespace std::chrono_literals;

// Random marker texts in a page of their own, made read-only once written:
// the search reads writable memory only, so it never finds the markers
// themselves, only copies of them.
class Marcaje {
 public:
  explicit Marcaje(std::initializer_list<std::size_t> lungimi) {
    pagina_ = static_cast<char*>(
        mmap(nullptr, kPagina, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    if (pagina_ == MAP_FAILED) throw std::runtime_error("mmap");
    static constexpr std::string_view kAlfabet =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::random_device aleator;
    char* p = pagina_;
    for (std::size_t n : lungimi) {
      texte_.emplace_back(p, n);
      for (std::size_t i = 0; i < n; ++i) *p++ = kAlfabet[aleator() % kAlfabet.size()];
      *p++ = '\0';
    }
    mprotect(pagina_, kPagina, PROT_READ);
  }
  ~Marcaje() { munmap(pagina_, kPagina); }
  Marcaje(const Marcaje&) = delete;
  Marcaje& operator=(const Marcaje&) = delete;
  // NUL-terminated, for the stub.
  std::string_view operator[](std::size_t i) const { return texte_.at(i); }

 private:
  static constexpr std::size_t kPagina = 4096;
  char* pagina_ = nullptr;
  std::vector<std::string_view> texte_;
};

// A part of a secret this long is as good as found: 12 random letters and
// digits never turn up by chance.
constexpr std::size_t kFereastra = 12;

// Where any `fereastra` bytes in a row of `tipar` lie in the process's
// writable memory: "address (mapping)" for each place, so a part of a secret
// left behind counts as well as the whole. Compared byte by byte: a library
// search would load the marker into vector registers, which the dynamic
// linker or a signal may then spill onto a stack for the next search to find.
std::vector<std::string> unde_se_afla(std::string_view tipar, std::size_t fereastra) {
  fereastra = std::min(fereastra, tipar.size());
  // Where each byte value starts a window of the marker.
  std::array<std::vector<std::size_t>, 256> inceputuri;
  for (std::size_t k = 0; k + fereastra <= tipar.size(); ++k)
    inceputuri[static_cast<unsigned char>(tipar[k])].push_back(k);
  const volatile char* marcaj = tipar.data();

  std::vector<std::string> harti;
  {
    std::ifstream f("/proc/self/maps");
    for (std::string linie; std::getline(f, linie);) harti.push_back(linie);
  }
  constexpr std::size_t kBucata = 1 << 20;
  const std::size_t marime = kBucata + fereastra;
  auto* tampon = static_cast<char*>(
      mmap(nullptr, marime, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
  if (tampon == MAP_FAILED) throw std::runtime_error("mmap");
  const int memorie = open("/proc/self/mem", O_RDONLY | O_CLOEXEC);
  if (memorie < 0) throw std::runtime_error("/proc/self/mem");
  std::vector<std::string> gasite;
  for (const auto& linie : harti) {
    unsigned long inceput = 0, sfarsit = 0;
    char drepturi[5] = {};
    if (std::sscanf(linie.c_str(), "%lx-%lx %4s", &inceput, &sfarsit, drepturi) != 3) continue;
    if (drepturi[0] != 'r' || drepturi[1] != 'w') continue;
    const auto propriu = reinterpret_cast<std::uintptr_t>(tampon);
    if (inceput <= propriu && propriu < sfarsit) continue;  // the search's own buffer
    const auto cale = linie.find_first_of("/[");
    const std::string nume = cale == std::string::npos ? "anonymous" : linie.substr(cale);
    for (unsigned long adresa = inceput; adresa < sfarsit; adresa += kBucata) {
      // Each piece runs past its end by a window less a byte, so a copy that
      // straddles two pieces is seen once.
      const std::size_t n = std::min<unsigned long>(marime - 1, sfarsit - adresa);
      const ssize_t citit = pread(memorie, tampon, n, static_cast<off_t>(adresa));
      if (citit <= 0) break;
      const auto lungime = static_cast<std::size_t>(citit);
      for (std::size_t i = 0; i < kBucata && i + fereastra <= lungime; ++i) {
        for (std::size_t k : inceputuri[static_cast<unsigned char>(tampon[i])]) {
          std::size_t j = 1;
          while (j < fereastra && tampon[i + j] == marcaj[k + j]) ++j;
          if (j < fereastra) continue;
          gasite.push_back(fmt::format("{:#x} ({})", adresa + i, nume));
          i += fereastra - 1;
          break;
        }
      }
    }
  }
  close(memorie);
  explicit_bzero(tampon, marime);
  munmap(tampon, marime);
  return gasite;
}

int port_liber() {
  const int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t n = sizeof a;
  getsockname(s, reinterpret_cast<sockaddr*>(&a), &n);
  close(s);
  return ntohs(a.sin_port);
}

bool raspunde(int port) {
  const int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<std::uint16_t>(port));
  const bool da = connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  close(s);
  return da;
}

// The development server in a process of its own, so that what it received
// is not in the memory searched. Its output goes nowhere: its first line
// names the account's password.
class ServerSeparat {
 public:
  explicit ServerSeparat(bool cere_codul) {
    for (int incercare = 0; incercare < 3 && adresa_.empty(); ++incercare) porneste(cere_codul);
    if (adresa_.empty()) throw std::runtime_error("the development server did not start");
  }
  ~ServerSeparat() { opreste(); }
  ServerSeparat(const ServerSeparat&) = delete;
  ServerSeparat& operator=(const ServerSeparat&) = delete;
  const std::string& adresa() const { return adresa_; }

 private:
  void porneste(bool cere_codul) {
    std::string port = std::to_string(port_liber());
    std::string program = ZIRI_SERVER_DEZVOLTARE, optiune = "--port", cod = "--cod";
    std::vector<char*> argv{program.data(), optiune.data(), port.data()};
    if (cere_codul) argv.push_back(cod.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actiuni;
    posix_spawn_file_actions_init(&actiuni);
    posix_spawn_file_actions_addopen(&actiuni, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actiuni, 2, "/dev/null", O_WRONLY, 0);
    const int eroare = posix_spawn(&pid_, argv[0], &actiuni, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actiuni);
    if (eroare != 0) throw std::runtime_error("the development server cannot be run");
    // Ready once it takes connections; gone when the port was taken meanwhile.
    const auto pana_la = std::chrono::steady_clock::now() + 20s;
    while (std::chrono::steady_clock::now() < pana_la) {
      if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
        pid_ = -1;
        return;
      }
      if (raspunde(std::stoi(port))) {
        adresa_ = "http://127.0.0.1:" + port;
        return;
      }
      std::this_thread::sleep_for(20ms);
    }
    opreste();
  }
  void opreste() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

  pid_t pid_ = -1;
  std::string adresa_;
};

// A call's arguments as the page sends them: the other values, then the
// secrets, written into room taken once. That text is the only copy the test
// makes, and the bridge wipes it.
std::string argumente(
    const OJson& restul,
    std::initializer_list<std::pair<std::string_view, std::string_view>> secrete) {
  std::string text;
  text.reserve(4096);
  text += restul.dump();
  text.pop_back();  // the closing brace
  for (const auto& [cheie, valoare] : secrete) {
    if (text.size() > 1) text += ',';
    text += '"';
    text += cheie;
    text += "\":\"";
    text += valoare;
    text += '"';
  }
  text += '}';
  return text;
}

// One application with its runtime; the runtime goes first when the calls are
// done, so that nothing of theirs still runs while memory is searched.
struct Aplicatie {
  ziri::teste::DosarTemp dosar;
  StareComuna stare{dosar.cale()};
  std::unique_ptr<rulare::Runtime> rulare = std::make_unique<rulare::Runtime>(2, 2);

  Aplicatie() {
    std::array<std::uint8_t, CheieDate::kMarime> cheie{};
    std::random_device aleator;
    for (auto& o : cheie) o = static_cast<std::uint8_t>(aleator());
    if (!stare.retine_cheia(CheieDate(cheie))) throw std::runtime_error("unlock failed");
  }
  Raspuns apel(const std::string& nume, std::string text) {
    return teste::apeleaza(stare, *rulare, nume, std::move(text));
  }
  void opreste() { rulare.reset(); }
};

std::string fel(const Raspuns& r) {
  if (!r.reusit) return r.text;
  return OJson::parse(r.text)["fel"].get<std::string>();
}

TEST(Urme, ParolaSiCodulNuRamanInMemorie) {
  // Long markers show what C blocks keep once freed unwiped (all but their
  // first bytes); short ones, what short texts leave inside objects.
  const Marcaje m{40, 10, 8, 40};
  struct Caz {
    const char* nume;
    bool cere_codul;  // the server asks for the code: verifica_cod follows
    std::string_view parola;
    std::string_view cod;
    std::string asteptat;  // "fel" of the last answer, or its error text
    bool cauta_codul = true;
  };
  const std::vector<Caz> cazuri{
      {"accepted at once", false, sd::kParola, {}, "Autentificat"},
      {"long wrong password", false, m[0], {}, "E-mail sau parolă greșită."},
      {"short wrong password", false, m[1], {}, "E-mail sau parolă greșită."},
      {"short wrong code", true, sd::kParola, m[2], "Cod de verificare greșit."},
      {"long wrong code", true, sd::kParola, m[3], "Cod de verificare greșit."},
      // The server's code is also the test token's PIN, which this test holds
      // as a text of its own: only the password is looked for.
      {"right code", true, sd::kParola, sd::kCod, "Autentificat", false},
  };
  for (const auto& c : cazuri) {
    SCOPED_TRACE(c.nume);
    ServerSeparat server(c.cere_codul);
    Aplicatie app;
    const OJson restul{{"server", server.adresa()}, {"email", sd::kEmail}};
    auto r = app.apel("autentifica", argumente(restul, {{"parola", c.parola}}));
    if (c.cere_codul) {
      ASSERT_EQ(fel(r), "Necesita2FA");
      r = app.apel("verifica_cod", argumente(restul, {{"parola", c.parola}, {"cod", c.cod}}));
    }
    EXPECT_EQ(fel(r), c.asteptat);
    app.opreste();
    for (std::string_view secret : {c.parola, c.cauta_codul ? c.cod : std::string_view()}) {
      if (secret.empty()) continue;
      auto gasite = unde_se_afla(secret, kFereastra);
      EXPECT_TRUE(gasite.empty()) << (secret == c.parola ? "password" : "code") << " found at "
                                  << fmt::format("{}", fmt::join(gasite, ", "));
    }
  }
}

TEST(Urme, PinulTokenuluiNuRamaneInMemorie) {
  const Marcaje m{40, 8, 40};
  proba::TokenProba token{proba::TokenProba::Sursa::Noua};
  proba::Stub stub;
  const auto ids = [] {
    std::vector<std::string> v;
    for (const auto& d : sd::ServerDezvoltare::documente_initiale()) v.push_back(d["id"]);
    return v;
  }();
  struct Caz {
    const char* comanda;
    std::string_view pin;
    std::string asteptat;  // the start of the answer
  };
  const std::vector<Caz> cazuri{
      {"certificate_token", m[0], "[{\"id\":"},
      {"certificate_token", m[1], "[{\"id\":"},
      {"semneaza_documente", m[2], R"({"semnate":3,"esuate":0)"},
  };
  for (const auto& c : cazuri) {
    SCOPED_TRACE(fmt::format("{}, a PIN of {}", c.comanda, c.pin.size()));
    stub.configureaza({.modul_real = proba::kSoftHsm.c_str(),
                       .pin_inlocuit = c.pin.data(),
                       .pin_real = proba::kPin.c_str()});
    ServerSeparat server(false);
    Aplicatie app;
    OJson restul{{"caleDriver", proba::kModulProba}, {"slot", token.slot()}};
    if (std::string_view(c.comanda) == "semneaza_documente") {
      auto r =
          app.apel("autentifica", argumente({{"server", server.adresa()}, {"email", sd::kEmail}},
                                            {{"parola", sd::kParola}}));
      ASSERT_EQ(fel(r), "Autentificat");
      ASSERT_TRUE(app.apel("sincronizeaza", "{}").reusit);
      restul["ids"] = ids;
      restul["certificat"] = "01";
    }
    auto r = app.apel(c.comanda, argumente(restul, {{"pinToken", c.pin}}));
    EXPECT_TRUE(r.reusit && r.text.starts_with(c.asteptat)) << r.text.substr(0, 200);
    EXPECT_GE(stub.apeluri("C_Login"), 1);
    app.opreste();
    auto gasite = unde_se_afla(c.pin, kFereastra);
    EXPECT_TRUE(gasite.empty()) << "PIN found at " << fmt::format("{}", fmt::join(gasite, ", "));
  }
}

}  // namespace
}  // namespace ziri::comenzi
