// The seeded documents are real PDFs, as the signing tests will need them.
#include "server_dezvoltare.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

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

}  // namespace
