// A steady caret. A focused field of the page blinks its caret, and under
// WebKitGTK every blink repaints and composites the whole view again: about
// a tenth of a core while the PIN screen waits with nothing happening
// (software rendering, as under Xvfb or without a GPU driver). GTK's own
// entries stop blinking after gtk-cursor-blink-timeout seconds without
// input, but WebKitGTK ignores that timeout, and it reads gtk-cursor-blink
// only when its web process starts (turning it off later leaves a caret
// that is already blinking as it is). So blinking is turned off before the
// first web view exists.
#include "shell/intern.h"

namespace ziri::shell {

void caret_fara_clipire() {
  g_object_set(gtk_settings_get_default(), "gtk-cursor-blink", FALSE, nullptr);
}

}  // namespace ziri::shell
