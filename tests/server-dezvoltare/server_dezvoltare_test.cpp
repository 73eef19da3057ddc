// The seeded documents are real PDFs, as the signing tests will need them.
#include "server_dezvoltare.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "dosar_temp.h"

namespace {

namespace sd = ziri::server_dezvoltare;

TEST(ServerDezvoltare, documenteleSuntPdfUriValide) {
  ziri::teste::DosarTemp dosar;
  const auto cale = dosar.cale() / "document.pdf";
  for (const auto& d : sd::ServerDezvoltare::documente_initiale()) {
    std::string id = d["id"];
    ASSERT_EQ(id.size(), 24u);
    std::string pdf = sd::ServerDezvoltare::pdf_pentru(id);
    EXPECT_EQ(d["marime"], pdf.size());
    std::ofstream(cale, std::ios::binary) << pdf;
    std::string comanda = "qpdf --check '" + cale.string() + "' >/dev/null 2>&1";
    EXPECT_EQ(std::system(comanda.c_str()), 0) << id;
    comanda = "pdftotext '" + cale.string() + "' - 2>/dev/null | grep -q 'Document " + id + "'";
    EXPECT_EQ(std::system(comanda.c_str()), 0) << id;
  }
}

struct Iesire {
  int cod = -1;
  std::string text;
};

Iesire ruleaza(const std::string& argumente) {
  std::string comanda = std::string("'") + SERVER_DEZVOLTARE + "' " + argumente;
  Iesire iesire;
  FILE* p = ::popen(comanda.c_str(), "r");
  if (p == nullptr) return iesire;
  std::array<char, 4096> bucata;
  while (auto n = std::fread(bucata.data(), 1, bucata.size(), p))
    iesire.text.append(bucata.data(), n);
  int stare = ::pclose(p);
  iesire.cod = WIFEXITED(stare) ? WEXITSTATUS(stare) : -1;
  return iesire;
}

// The help names every option and the account with its two-step code, on
// the output stream, and the server does not start.
TEST(ServerDezvoltare, ajutorulNumesteOptiunileSiCodul) {
  for (const char* optiune : {"--help", "-h"}) {
    auto r = ruleaza(optiune);
    EXPECT_EQ(r.cod, 0) << optiune;
    for (const char* cuvant : {"--port", "--gazda", "--cod", "--primite", "--pdf-mare",
                               "--documente", "--help", sd::kEmail, sd::kParola, sd::kCod})
      EXPECT_NE(r.text.find(cuvant), std::string::npos) << optiune << ": " << cuvant;
  }
  // An unknown option still gets only the usage line, on the error stream.
  auto r = ruleaza("--necunoscut 2>&1");
  EXPECT_EQ(r.cod, 2);
  EXPECT_EQ(r.text.rfind("folosire: server-dezvoltare", 0), 0u) << r.text;
  EXPECT_EQ(r.text.find(sd::kCod), std::string::npos);
}

}  // namespace
