#pragma once
// Loading a stack PDF from memory, shared by the reader and the cutter.

#ifndef POINTERHOLDER_TRANSITION
#define POINTERHOLDER_TRANSITION 4
#endif
#include <qpdf/QPDF.hh>

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

namespace ziri::teanc {

// Loads `octeti` (which must outlive `pdf`) and gives the page map in page
// order, or "Nu pot citi PDF-ul: {e}".
inline std::expected<std::vector<QPDFObjectHandle>, std::string> incarca_teancul(
    QPDF& pdf, std::span<const std::uint8_t> octeti) {
  try {
    pdf.setSuppressWarnings(true);
    pdf.processMemoryFile("teanc", reinterpret_cast<const char*>(octeti.data()), octeti.size());
    return pdf.getAllPages();
  } catch (const std::exception& e) {
    return std::unexpected(std::string("Nu pot citi PDF-ul: ") + e.what());
  }
}

}  // namespace ziri::teanc
