#pragma once
// The working buffers of one worker's decoding and search, kept from page to
// page: a fresh buffer of a page's size costs a page fault per 4 KiB, and the
// faults of many workers queue on one lock. The caller owns one per worker
// and hands it down; one thread uses it at a time.

#include <memory>

#include "teanc/buget_pixeli.h"
#include "teanc/pixeli.h"

namespace ziri::teanc {

// The search's maps, binarisation and runs (cautare_cod.cpp).
struct TampoaneCautare;

struct SpatiuCautare {
  SpatiuCautare();
  ~SpatiuCautare();
  SpatiuCautare(const SpatiuCautare&) = delete;
  SpatiuCautare& operator=(const SpatiuCautare&) = delete;

  std::unique_ptr<TampoaneCautare> cautare;
  // The pixel buffer of the last picture, for the next one (poza_gri.cpp).
  Pixeli poza_pastrata;
  // The worker's shares of the pixel budget; outlives its pictures.
  DetinatorPixeli pixeli;
};

}  // namespace ziri::teanc
