// server-dezvoltare [--port N] [--gazda ADRESA] [--cod] [--primite DOSAR] [--pdf-mare MIB]
//                   [--documente N] [--help]
// Serves the server API for development on http://127.0.0.1:3300 (--port 0:
// a free port, named on the first line of the error stream). With
// --primite every uploaded file is also written into DOSAR as
// "<n>-<file name>", so that a test outside the process can check it.
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include "server_dezvoltare.h"

namespace {

// Usage text. It is printed to stderr with exit code 2 on an unknown or incomplete argument, and
// it also heads the --help text.
constexpr const char* kFolosire =
    "folosire: server-dezvoltare [--port N] [--gazda ADRESA] [--cod] [--primite DOSAR]\n"
    "                         [--pdf-mare MIB] [--documente N]\n";

void ajutor() {
  std::printf(
      "%s\n"
      "Serverul API pentru dezvoltare și teste, fără TLS.\n\n"
      "  --port N          portul (implicit 3300; 0: unul liber, numit pe prima linie)\n"
      "  --gazda ADRESA    adresa pe care ascultă (implicit 127.0.0.1)\n"
      "  --cod             autentificarea cere și codul din al doilea pas\n"
      "  --primite DOSAR   fiecare fișier încărcat e scris și în DOSAR, ca \"<n>-<nume>\"\n"
      "  --pdf-mare MIB    fiecare PDF servit are în plus MIB MiB (documente mari)\n"
      "  --documente N     lista de semnat are N documente generate (liste mari)\n"
      "  --help            acest text\n\n"
      "Cont: %s, parola %s; codul din al doilea pas: %s.\n",
      kFolosire, ziri::server_dezvoltare::kEmail, ziri::server_dezvoltare::kParola,
      ziri::server_dezvoltare::kCod);
}

// Only the signal handler sets it and only the main loop reads it. volatile sig_atomic_t is the
// type a handler may write.
volatile std::sig_atomic_t oprit = 0;
void la_semnal(int) { oprit = 1; }

// Written aside and renamed, so a reader never sees half a file.
void scrie_primit(const std::filesystem::path& dosar, std::size_t n,
                  const ziri::server_dezvoltare::FisierPrimit& f) {
  // filename() keeps only the last path component, so every file lands directly in dosar. An empty
  // name, "." or ".." becomes "fisier".
  std::string nume = std::filesystem::path(f.nume_fisier).filename().string();
  if (nume.empty() || nume == "." || nume == "..") nume = "fisier";
  auto tinta = dosar / (std::to_string(n) + "-" + nume);
  // The temporary name starts with a dot and carries n, so each write has its own file.
  auto temporar = dosar / (".scriere-" + std::to_string(n));
  {
    std::ofstream out(temporar, std::ios::binary);
    out.write(f.continut.data(), static_cast<std::streamsize>(f.continut.size()));
  }
  std::error_code ec;
  // The error_code overload does not throw. If the rename fails, the temporary file is left behind
  // and the loop carries on.
  std::filesystem::rename(temporar, tinta, ec);
}
}  // namespace

int main(int argc, char** argv) {
  ziri::server_dezvoltare::OptiuniServer optiuni;
  optiuni.port = 3300;
  optiuni.jurnal = true;
  bool cod = false;
  std::filesystem::path primite;
  std::optional<std::size_t> documente;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // An option that takes a value needs a following argument, otherwise it falls through to the
    // usage error. --pdf-mare shifts by 20 to turn MiB into bytes, so 3 gives 3145728. atoi gives
    // 0 on text that is not a number, so "--port x" asks for a free port.
    if (a == "--port" && i + 1 < argc)
      optiuni.port = std::atoi(argv[++i]);
    else if (a == "--gazda" && i + 1 < argc)
      optiuni.gazda = argv[++i];
    else if (a == "--cod")
      cod = true;
    else if (a == "--primite" && i + 1 < argc)
      primite = argv[++i];
    else if (a == "--pdf-mare" && i + 1 < argc)
      optiuni.umplutura_pdf = static_cast<std::size_t>(std::atoll(argv[++i])) << 20;
    else if (a == "--documente" && i + 1 < argc)
      documente = static_cast<std::size_t>(std::atoll(argv[++i]));
    else if (a == "--help" || a == "-h") {
      ajutor();
      return 0;
    } else {
      std::fputs(kFolosire, stderr);
      return 2;
    }
  }
  ziri::server_dezvoltare::ServerDezvoltare server(optiuni);
  server.cere_codul(cod);
  if (documente)
    server.seteaza_documente(
        ziri::server_dezvoltare::ServerDezvoltare::documente_generate(*documente));
  // The handlers only set oprit. The loop notices within 100 ms and then stops the server.
  std::signal(SIGINT, la_semnal);
  std::signal(SIGTERM, la_semnal);
  if (!server.porneste()) {
    std::fprintf(stderr, "portul %d nu poate fi folosit\n", optiuni.port);
    return 1;
  }
  // adresa() carries the port actually bound, which is how --port 0 reports the port it got.
  std::fprintf(stderr, "server de dezvoltare pe %s (cont %s / %s, cod %s)\n",
               server.adresa().c_str(), ziri::server_dezvoltare::kEmail,
               ziri::server_dezvoltare::kParola, ziri::server_dezvoltare::kCod);
  // scrise counts the files already written. Each poll copies the whole list and writes only the
  // entries past scrise, each numbered by its position.
  std::size_t scrise = 0;
  while (!oprit) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (primite.empty()) continue;
    auto fisiere = server.fisiere();
    for (; scrise < fisiere.size(); ++scrise) scrie_primit(primite, scrise, fisiere[scrise]);
  }
  server.opreste();
  return 0;
}
