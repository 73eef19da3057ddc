// How the web process paints the page's layers. The page is text, flat
// colour and a few icons, cheap to paint on the CPU. Painting on the GPU
// gives each of WebKit's painting threads its own GL context and texture
// cache: with a list of 20,000 documents shown that was 80 MiB more of the
// web process (380 against 300 MiB) under a software GL, with no time won
// from the click to the rows, and the window's first paint took twice as
// long. The layers are still composited on the GPU.
#include <glib.h>

#include "shell/intern.h"

namespace ziri::shell {

void picteaza_pe_procesor() { g_setenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING", "1", FALSE); }

}  // namespace ziri::shell
