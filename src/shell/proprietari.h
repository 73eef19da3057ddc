#pragma once
// Owners of the GLib and GTK objects the shell holds for a while.

#include <gtk/gtk.h>

#include <memory>

namespace ziri::shell {

struct DesfaceObiect {
  void operator()(gpointer p) const { g_object_unref(p); }
};
// One reference of a GObject.
template <class T>
using Obiect = std::unique_ptr<T, DesfaceObiect>;

struct EliberareG {
  void operator()(gpointer p) const { g_free(p); }
};
// A text GLib allocated for us.
using TextG = std::unique_ptr<char, EliberareG>;

struct EliberareListaTexte {
  void operator()(GSList* l) const { g_slist_free_full(l, g_free); }
};
// A list of texts GLib allocated for us, with the texts.
using ListaTexte = std::unique_ptr<GSList, EliberareListaTexte>;

struct DistrugeFereastra {
  void operator()(GtkWidget* w) const { gtk_widget_destroy(w); }
};
// A top-level GTK window of ours: GTK keeps it until it is destroyed.
using FereastraProprie = std::unique_ptr<GtkWidget, DistrugeFereastra>;

}  // namespace ziri::shell
