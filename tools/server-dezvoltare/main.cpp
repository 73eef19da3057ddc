// server-dezvoltare [--port N] [--gazda ADRESA] [--cod]
// Serves the server API for development on http://127.0.0.1:3300.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "server_dezvoltare.h"

namespace {
ziri::server_dezvoltare::ServerDezvoltare* activ = nullptr;
void la_semnal(int) {
  if (activ) activ->opreste();
}
}  // namespace

int main(int argc, char** argv) {
  ziri::server_dezvoltare::OptiuniServer optiuni;
  optiuni.port = 3300;
  optiuni.jurnal = true;
  bool cod = false;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--port" && i + 1 < argc) optiuni.port = std::atoi(argv[++i]);
    else if (a == "--gazda" && i + 1 < argc) optiuni.gazda = argv[++i];
    else if (a == "--cod") cod = true;
    else {
      std::fprintf(stderr, "folosire: server-dezvoltare [--port N] [--gazda ADRESA] [--cod]\n");
      return 2;
    }
  }
  ziri::server_dezvoltare::ServerDezvoltare server(optiuni);
  server.cere_codul(cod);
  activ = &server;
  std::signal(SIGINT, la_semnal);
  std::signal(SIGTERM, la_semnal);
  std::fprintf(stderr, "server de dezvoltare pe %s:%d (cont %s / %s, cod %s)\n",
               optiuni.gazda.c_str(), optiuni.port, ziri::server_dezvoltare::kEmail,
               ziri::server_dezvoltare::kParola, ziri::server_dezvoltare::kCod);
  if (!server.ruleaza()) {
    std::fprintf(stderr, "portul %d nu poate fi folosit\n", optiuni.port);
    return 1;
  }
  return 0;
}
