#pragma once
// Stacks stored the many ways scanner software and PDF tools store a page:
// strips, forms, inline images, resources on the page tree, Group 3,
// byte-aligned Group 4 from Ghostscript, JPEG 2000 from img2pdf, stencil
// masks. Each is a small stack of two pages, a QR page and a Data Matrix page.

#include <string>
#include <vector>

#include "comun.h"

namespace ziri::teanc::test {

struct TeancForma {
  std::string nume;
  Octeti pdf;
  std::vector<std::string> coduri;  // the code text printed on each page
};

// Every form. Those made with an outside tool (Ghostscript, ImageMagick and
// img2pdf) are left out when the tool is missing, and the tool is named in `lipsa`.
std::vector<TeancForma> teancurile_formelor(std::vector<std::string>& lipsa);

// Whether `unealta` runs from the PATH.
bool are_unealta(const std::string& unealta);

}  // namespace ziri::teanc::test

// A missing tool fails the test under CI=true and skips it elsewhere.
#define ZIRI_LIPSESTE_UNEALTA(ce)                                       \
  do {                                                                  \
    const char* ci = std::getenv("CI");                                 \
    if (ci && std::string(ci) == "true") FAIL() << "lipsește " << (ce); \
    GTEST_SKIP() << "lipsește " << (ce);                                \
  } while (0)
