// The GTK window and its web view.
#include <string_view>

#include "shell/intern.h"

namespace ziri::shell {

namespace {

// Composite only what changed. The page's countdown changes a few pixels
// every second, and without this WebKit composites the whole view again
// for each of them: several percent of a core while a screen waits, under
// software rendering (Xvfb, no GPU driver). The damage WebKit tracks
// already (a default feature) is what limits it. A WebKit without the
// feature keeps its default.
void compune_doar_ce_se_schimba(WebKitSettings* setari) {
  WebKitFeatureList* lista = webkit_settings_get_all_features();
  for (gsize i = 0; i < webkit_feature_list_get_length(lista); ++i) {
    WebKitFeature* f = webkit_feature_list_get(lista, i);
    if (std::string_view(webkit_feature_get_identifier(f)) ==
        "UseDamagingInformationForCompositing")
      webkit_settings_set_feature_enabled(setari, f, TRUE);
  }
  webkit_feature_list_unref(lista);
}

}  // namespace

std::expected<Fereastra, std::string> creeaza_fereastra(const context::Fereastra& config,
                                                        const context::Icoana& icoana,
                                                        WebKitWebContext* context_web,
                                                        bool automatizata) {
  if (config.latime <= 0 || config.inaltime <= 0)
    return std::unexpected("window " + std::string(config.eticheta) + " has no size");

  GtkWidget* fereastra = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  // Set once: the shell never copies the page's title onto the window.
  gtk_window_set_title(GTK_WINDOW(fereastra), std::string(config.titlu).c_str());
  gtk_window_set_default_size(GTK_WINDOW(fereastra), config.latime, config.inaltime);
  GdkGeometry limite{};
  limite.min_width = config.latime_minima;
  limite.min_height = config.inaltime_minima;
  gtk_window_set_geometry_hints(GTK_WINDOW(fereastra), nullptr, &limite, GDK_HINT_MIN_SIZE);

  if (icoana.latime > 0 &&
      icoana.rgba.size() == static_cast<std::size_t>(icoana.latime) * icoana.inaltime * 4) {
    GBytes* octeti = g_bytes_new_static(icoana.rgba.data(), icoana.rgba.size());
    GdkPixbuf* imagine = gdk_pixbuf_new_from_bytes(
        octeti, GDK_COLORSPACE_RGB, TRUE, 8, icoana.latime, icoana.inaltime, icoana.latime * 4);
    gtk_window_set_icon(GTK_WINDOW(fereastra), imagine);
    g_object_unref(imagine);
    g_bytes_unref(octeti);
  }

  WebKitUserContentManager* continut = webkit_user_content_manager_new();
  GtkWidget* vedere = GTK_WIDGET(g_object_new(
      WEBKIT_TYPE_WEB_VIEW, "web-context", context_web, "user-content-manager", continut,
      "is-controlled-by-automation", static_cast<gboolean>(automatizata), nullptr));
  g_object_unref(continut);
  if (!vedere) {
    gtk_widget_destroy(fereastra);
    return std::unexpected(std::string("the web view could not be created"));
  }
  WebKitSettings* setari = webkit_web_view_get_settings(WEBKIT_WEB_VIEW(vedere));
  webkit_settings_set_javascript_can_open_windows_automatically(setari, FALSE);
  compune_doar_ce_se_schimba(setari);
  gtk_container_add(GTK_CONTAINER(fereastra), vedere);

  return Fereastra{std::string(config.eticheta), GTK_WINDOW(fereastra), WEBKIT_WEB_VIEW(vedere)};
}

}  // namespace ziri::shell
