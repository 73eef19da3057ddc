// A steady caret. A focused field of the page blinks its caret, and under
// WebKitGTK every blink repaints and composites the whole view again: about
// a tenth of a core while the PIN screen waits with nothing happening
// (software rendering, as under Xvfb or without a GPU driver). GTK's own
// entries stop blinking after gtk-cursor-blink-timeout seconds without
// input, but WebKitGTK ignores that timeout, and it reads the blink
// settings only when its web process starts (changing them later leaves a
// caret that is already blinking as it is). So they are set before the
// first web view exists.
//
// Blinking stays on, only slowed to the longest period GTK accepts (a
// blink every twelve days or so). Turned off, WebKit's caret asks for a
// rendering update at every frame of the display, for as long as a field
// holds the focus: 5 to 20 % of a core on a screen nobody touches.
#include <glib.h>

#include "shell/intern.h"

namespace ziri::shell {

void caret_fara_clipire() {
  g_object_set(gtk_settings_get_default(), "gtk-cursor-blink", TRUE, "gtk-cursor-blink-time",
               G_MAXINT, nullptr);
}

}  // namespace ziri::shell
