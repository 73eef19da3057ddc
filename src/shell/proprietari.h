#pragma once
// Owners of the GLib and GTK objects the shell holds for a while.

#include <gtk/gtk.h>

#include "proprietar/proprietar.h"

namespace ziri::shell {

// One reference of a GObject.
template <class T>
using Obiect = Proprietar<T, g_object_unref>;

// A text GLib allocated for us.
using TextG = Proprietar<char, g_free>;

inline void elibereaza_lista_texte(GSList* l) { g_slist_free_full(l, g_free); }
// A list of texts GLib allocated for us, with the texts.
using ListaTexte = Proprietar<GSList, elibereaza_lista_texte>;

// A top-level GTK window of ours: GTK keeps it until it is destroyed.
using FereastraProprie = Proprietar<GtkWidget, gtk_widget_destroy>;

}  // namespace ziri::shell
