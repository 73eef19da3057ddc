// The yardstick: a bare WebKitGTK window of the program's size showing a
// static page, nothing else (no scheme, no bridge, no policy).
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  GtkWidget* fereastra = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(fereastra), "Fereastra goala");
  gtk_window_set_default_size(GTK_WINDOW(fereastra), 1280, 860);
  GtkWidget* vedere = webkit_web_view_new();
  gtk_container_add(GTK_CONTAINER(fereastra), vedere);
  // A page given on the command line replaces the static one (to try
  // what repaints while idle).
  if (argc > 1) {
    gchar* html = nullptr;
    if (g_file_get_contents(argv[1], &html, nullptr, nullptr))
      webkit_web_view_load_html(WEBKIT_WEB_VIEW(vedere), html, "about:blank");
    g_free(html);
  } else
    webkit_web_view_load_html(
        WEBKIT_WEB_VIEW(vedere),
        "<!doctype html><html><body style=\"margin:0;background:#1d4ed8;color:#fff\">"
        "<h1>Pagina statica</h1></body></html>",
        "about:blank");
  g_signal_connect(fereastra, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  gtk_widget_show_all(fereastra);
  gtk_main();
  return 0;
}
