#pragma once
// A fresh folder per test under the system's temp dir, removed afterwards.
#include <cstdlib>
#include <filesystem>
#include <string>

namespace ziri::teste {

class DosarTemp {
 public:
  DosarTemp() {
    std::string sablon = (std::filesystem::temp_directory_path() / "ziri-XXXXXX").string();
    if (::mkdtemp(sablon.data()) == nullptr) std::abort();
    cale_ = sablon;
  }
  ~DosarTemp() {
    std::error_code e;
    std::filesystem::remove_all(cale_, e);
  }
  DosarTemp(const DosarTemp&) = delete;
  DosarTemp& operator=(const DosarTemp&) = delete;
  const std::filesystem::path& cale() const { return cale_; }

 private:
  std::filesystem::path cale_;
};

}  // namespace ziri::teste
