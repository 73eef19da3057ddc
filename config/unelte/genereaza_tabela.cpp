// Build step: turns the front end's build folder into the C++ table of
// embedded page files (Brotli-compressed), with the script's policy hash.
//
//   genereaza_tabela <dist> <out.cpp> <namespace> <function> [--trei]
//
// --trei insists on the shipped page's shape: "/index.html", one script and
// one stylesheet under "/assets/", both named by the page, nothing else.
#include <brotli/encode.h>
#include <fmt/format.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "hash_csp.h"

namespace fs = std::filesystem;

namespace {

[[noreturn]] void esec(const std::string& mesaj) {
  fmt::print(stderr, "genereaza_tabela: {}\n", mesaj);
  std::exit(1);
}

std::string citeste(const fs::path& cale) {
  std::ifstream in(cale, std::ios::binary);
  if (!in) esec(fmt::format("nu pot citi {}", cale.string()));
  return {std::istreambuf_iterator<char>(in), {}};
}

std::string comprima(const std::string& date) {
  std::vector<std::uint8_t> iesire(BrotliEncoderMaxCompressedSize(date.size()) + 64);
  std::size_t lungime = iesire.size();
  if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT,
                             date.size(), reinterpret_cast<const std::uint8_t*>(date.data()),
                             &lungime, iesire.data()))
    esec("comprimarea Brotli a eșuat");
  return {reinterpret_cast<const char*>(iesire.data()), lungime};
}

std::string octeti_cpp(const std::string& date) {
  std::string text;
  for (std::size_t i = 0; i < date.size(); ++i) {
    text += fmt::format("{}{:#04x},", i % 16 == 0 ? "\n  " : "",
                        static_cast<unsigned>(static_cast<unsigned char>(date[i])));
  }
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) esec("folosire: genereaza_tabela <dist> <out.cpp> <namespace> <function> [--trei]");
  const fs::path dist = argv[1];
  const fs::path iesire = argv[2];
  const std::string spatiu = argv[3], functie = argv[4];
  const bool trei = argc > 5 && std::string(argv[5]) == "--trei";

  std::map<std::string, std::string> fisiere;  // key -> served bytes, sorted by key
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(dist, ec); !ec && it != fs::end(it);
       it.increment(ec)) {
    if (!it->is_regular_file()) continue;
    fisiere["/" + fs::relative(it->path(), dist).generic_string()] = citeste(it->path());
  }
  if (ec) esec(fmt::format("nu pot citi folderul {}: {}", dist.string(), ec.message()));
  if (!fisiere.contains("/index.html")) esec(fmt::format("{} nu are index.html", dist.string()));

  std::vector<std::string> scripturi, stiluri;
  for (const auto& [cheie, _] : fisiere) {
    if (cheie.ends_with(".js")) scripturi.push_back(cheie);
    if (cheie.ends_with(".css")) stiluri.push_back(cheie);
  }
  if (trei) {
    bool forma = fisiere.size() == 3 && scripturi.size() == 1 && stiluri.size() == 1 &&
                 scripturi[0].starts_with("/assets/") && stiluri[0].starts_with("/assets/");
    if (!forma)
      esec("pagina trebuie să fie exact index.html, un script și o foaie de stil în assets/");
    const auto& pagina = fisiere["/index.html"];
    for (const auto& cheie : {scripturi[0], stiluri[0]})
      if (pagina.find(cheie) == std::string::npos)
        esec(fmt::format("index.html nu numește {}", cheie));
  }

  std::string cod = fmt::format(
      "// Generated at build time from {}; do not edit.\n"
      "#include \"config/context.h\"\n\n"
      "namespace {{\n",
      dist.filename().string());
  int i = 0;
  for (const auto& [cheie, date] : fisiere)
    cod += fmt::format("alignas(8) const std::uint8_t fisier_{}[] = {{{}\n}};\n", i++,
                       octeti_cpp(comprima(date)));
  cod += "}  // namespace\n\n";

  cod += fmt::format("namespace {} {{\n\n", spatiu);
  cod += fmt::format("const ziri::context::TabelaActive& {}() {{\n", functie);
  cod += "  using namespace ziri::context;\n";
  cod += "  static const FisierIncorporat fisiere[] = {\n";
  i = 0;
  for (const auto& [cheie, _] : fisiere)
    cod += fmt::format("      {{\"{}\", fisier_{}}},\n", cheie, i++);
  cod += "  };\n";
  cod += "  static const HashCsp pentru_orice_pagina[] = {\n";
  for (const auto& s : scripturi)
    cod += fmt::format("      {{FelHash::script, \"{}\"}},\n", hash_csp(fisiere[s]));
  if (scripturi.empty()) cod += "      {FelHash::script, \"\"},\n";
  cod += "  };\n";
  // Every page is listed with no inline hashes: the pages hold no inline
  // script or style.
  cod += "  static const HashuriPagina pe_pagina[] = {\n";
  for (const auto& [cheie, _] : fisiere)
    if (cheie.ends_with(".html")) cod += fmt::format("      {{\"{}\", {{}}}},\n", cheie);
  cod += "  };\n";
  cod += fmt::format(
      "  static const TabelaActive tabela{{fisiere, std::span(pentru_orice_pagina, {}), "
      "pe_pagina}};\n"
      "  return tabela;\n}}\n\n}}  // namespace {}\n",
      scripturi.size(), spatiu);

  std::ofstream out(iesire, std::ios::binary | std::ios::trunc);
  out << cod;
  if (!out) esec(fmt::format("nu pot scrie {}", iesire.string()));
  return 0;
}
