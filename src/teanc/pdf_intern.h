#pragma once
// Loading a stack PDF from memory, shared by the reader and the cutter.

#ifndef POINTERHOLDER_TRANSITION
#define POINTERHOLDER_TRANSITION 4
#endif
#include <algorithm>
#include <cstdint>
#include <expected>
#include <new>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFExc.hh>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "teanc/teanc.h"

namespace ziri::teanc {

// Why a stack did not load, in the user's words: qpdf's own texts name the
// buffer and speak of xref tables.
inline std::string de_ce_nu_se_incarca(std::span<const std::uint8_t> octeti, const QPDFExc* e) {
  if (e && e->getErrorCode() == qpdf_e_password) return "fișierul este protejat cu parolă.";
  // As qpdf looks for it: the header anywhere in the first kilobyte.
  const std::string_view inceput(reinterpret_cast<const char*>(octeti.data()),
                                 std::min<std::size_t>(octeti.size(), 1024));
  if (inceput.find("%PDF-") == std::string_view::npos) return "fișierul nu este un PDF.";
  return "fișierul este deteriorat și nu poate fi reparat.";
}

// Loads `octeti` (which must outlive `pdf`) and gives the page map in page
// order, or PdfNecitit and why: not a PDF, damaged beyond repair, protected
// by a password, or too large for the memory.
inline std::expected<std::vector<QPDFObjectHandle>, EroareTeanc> incarca_teancul(
    QPDF& pdf, std::span<const std::uint8_t> octeti) {
  auto necitit = [](std::string motiv) {
    return std::unexpected(EroareTeanc{EroareTeanc::PdfNecitit{std::move(motiv)}});
  };
  try {
    pdf.setSuppressWarnings(true);
    pdf.processMemoryFile("teanc", reinterpret_cast<const char*>(octeti.data()), octeti.size());
    return pdf.getAllPages();
  } catch (const QPDFExc& e) {
    return necitit(de_ce_nu_se_incarca(octeti, &e));
  } catch (const std::bad_alloc&) {
    return necitit("memoria nu ajunge.");
  } catch (const std::exception&) {
    return necitit(de_ce_nu_se_incarca(octeti, nullptr));
  }
}

}  // namespace ziri::teanc
