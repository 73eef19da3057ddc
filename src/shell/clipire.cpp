// The caret stops blinking when nothing happens. GTK's own entries stop
// after gtk-cursor-blink-timeout seconds without input; WebKitGTK reads
// gtk-cursor-blink but ignores that timeout, so a focused field of the page
// blinks for ever, and every blink repaints and composites the view again
// (about a tenth of a core on the PIN screen under a software renderer).
// Here the timeout is applied to the web view: after it, blinking is turned
// off in GTK's settings (which WebKit follows), and the next key, click or
// touch in the view turns it on again.
#include "shell/intern.h"

namespace ziri::shell {
namespace {

struct Clipire {
  WebKitWebView* vedere;
  GtkSettings* setari;
  guint secunde;
  guint ceas = 0;
};

gboolean in_repaus(gpointer date) {
  auto* c = static_cast<Clipire*>(date);
  c->ceas = 0;
  g_object_set(c->setari, "gtk-cursor-blink", FALSE, nullptr);
  // WebKit reads the setting only when a caret starts: a caret already
  // blinking goes on. Taking the focus off the view and giving it back
  // restarts it, steady now; the page's focused field stays focused.
  GtkWidget* vedere = GTK_WIDGET(c->vedere);
  if (gtk_widget_has_focus(vedere)) {
    GtkWindow* fereastra = GTK_WINDOW(gtk_widget_get_toplevel(vedere));
    gtk_window_set_focus(fereastra, nullptr);
    gtk_widget_grab_focus(vedere);
  }
  return G_SOURCE_REMOVE;
}

void reia(Clipire& c) {
  if (c.ceas) g_source_remove(c.ceas);
  gboolean clipeste = FALSE;
  g_object_get(c.setari, "gtk-cursor-blink", &clipeste, nullptr);
  if (!clipeste) g_object_set(c.setari, "gtk-cursor-blink", TRUE, nullptr);
  c.ceas = g_timeout_add_seconds(c.secunde, in_repaus, &c);
}

gboolean eveniment(GtkWidget*, GdkEvent* e, gpointer date) {
  switch (e->type) {
    case GDK_KEY_PRESS:
    case GDK_BUTTON_PRESS:
    case GDK_TOUCH_BEGIN:
      reia(*static_cast<Clipire*>(date));
      break;
    default:
      break;
  }
  return FALSE;  // the event goes on to the view
}

void pagina_incarcata(WebKitWebView*, WebKitLoadEvent e, gpointer date) {
  if (e == WEBKIT_LOAD_FINISHED) reia(*static_cast<Clipire*>(date));
}

}  // namespace

void opreste_clipirea_in_repaus(WebKitWebView* vedere) {
  GtkSettings* setari = gtk_widget_get_settings(GTK_WIDGET(vedere));
  gboolean clipeste = FALSE;
  gint secunde = 0;
  g_object_get(setari, "gtk-cursor-blink", &clipeste, "gtk-cursor-blink-timeout", &secunde, nullptr);
  if (!clipeste || secunde <= 0) return;  // the user's choice: never blinks, or no timeout
  // Lives as long as the view, that is until the process ends.
  auto* c = new Clipire{vedere, setari, static_cast<guint>(secunde)};
  g_signal_connect(vedere, "event", G_CALLBACK(eveniment), c);
  // The page focuses its first field once it has loaded: the timeout
  // counts from then as well.
  g_signal_connect(vedere, "load-changed", G_CALLBACK(pagina_incarcata), c);
  reia(*c);
}

}  // namespace ziri::shell
