#include "teanc/pixeli.h"

#include <sys/mman.h>

namespace ziri::teanc {

void* aloca_mare(std::size_t octeti) {
  // Whole huge pages, aligned to them, so every one of them can be one.
  const std::size_t rotunjit = (octeti + kPaginaMare - 1) / kPaginaMare * kPaginaMare;
  void* p = std::aligned_alloc(kPaginaMare, rotunjit);
  if (!p) throw std::bad_alloc();
  // Advice only: where huge pages are off or none is free, 4 KiB pages serve.
  madvise(p, rotunjit, MADV_HUGEPAGE);
  return p;
}

}  // namespace ziri::teanc
