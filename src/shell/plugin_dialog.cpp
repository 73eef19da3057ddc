// The file-dialog plugin: "open" and "save" on GtkFileChooserNative, and
// "message" on a GtkMessageDialog. Each dialog is modal to the calling
// window and answers from its "response" signal, so the event loop (and
// every other call) keeps running while it is open.
#include <fmt/format.h>

#include <cctype>
#include <filesystem>

#include "shell/intern.h"
#include "shell/proprietari.h"

namespace ziri::shell {
namespace {

using nlohmann::json;

// GTK's patterns are case-sensitive; Windows' filters are not: "pdf" also
// matches "x.PDF".
std::string model_fara_majuscule(const std::string& extensie) {
  // Builds a glob that matches the extension in any letter case, so "pdf" becomes
  // "*.[pP][dD][fF]". The glob signs *, ?, [ and ] are wrapped in brackets so they match only
  // themselves: "a*" gives "*.[aA][*]". Digits, dots and other bytes are copied as they are. An
  // empty extension gives "*.", which matches any name ending in a dot.
  std::string model = "*.";
  for (unsigned char c : extensie) {
    if (std::isalpha(c))
      model += fmt::format("[{}{}]", static_cast<char>(std::tolower(c)),
                           static_cast<char>(std::toupper(c)));
    else if (c == '*' || c == '?' || c == '[' || c == ']')
      model += fmt::format("[{}]", static_cast<char>(c));
    else
      model += static_cast<char>(c);
  }
  return model;
}

// An open file chooser and the call it answers; owned by its "response"
// handler, which answers once and drops both.
struct Selectie {
  // Holds one reference to the chooser, so the chooser lives until the Selectie is freed.
  Obiect<GtkFileChooserNative> dialog;
  Rezolvitor rezolva;
  // When true, the answer is a JSON array of paths instead of a single path or null.
  bool multiple;
};

// Takes ownership of the Selectie that selector released, so the Selectie and its chooser
// reference are freed when this returns. Cancelling or closing the chooser answers null. With
// multiple, the answer is an array of file names. Otherwise it is one name, or null when GTK gives
// none.
void raspuns_selector(GtkNativeDialog*, gint raspuns, gpointer date) {
  std::unique_ptr<Selectie> s(static_cast<Selectie*>(date));
  GtkFileChooser* selector = GTK_FILE_CHOOSER(s->dialog.get());
  if (raspuns != GTK_RESPONSE_ACCEPT) {
    s->rezolva({true, "null"});
  } else if (s->multiple) {
    json cai = json::array();
    // ListaTexte frees the list and each string once the names are copied into the array.
    ListaTexte nume(gtk_file_chooser_get_filenames(selector));
    for (GSList* n = nume.get(); n; n = n->next) cai.push_back(static_cast<char*>(n->data));
    s->rezolva({true, text_json(cai)});
  } else {
    TextG cale(gtk_file_chooser_get_filename(selector));
    s->rezolva({true, cale ? text_json(cale.get()) : "null"});
  }
}

// A missing key, or a value that is not a string, gives an empty text. Callers treat empty as
// absent, for example "title": 5 gives GTK's default title.
std::string text_sau_gol(const json& o, const char* cheie) {
  auto it = o.find(cheie);
  return it != o.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Only a real JSON true counts; "true" as a string or 1 gives false.
bool bool_sau_fals(const json& o, const char* cheie) {
  auto it = o.find(cheie);
  return it != o.end() && it->is_boolean() && it->get<bool>();
}

// Saving ignores "directory" and "multiple", so a save chooser always returns at most one path.
void selector(ApelPlugin& a, const json& optiuni, bool salvare) {
  const bool dosar = !salvare && bool_sau_fals(optiuni, "directory");
  const bool multiple = !salvare && bool_sau_fals(optiuni, "multiple");
  auto actiune = salvare ? GTK_FILE_CHOOSER_ACTION_SAVE
                 : dosar ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                         : GTK_FILE_CHOOSER_ACTION_OPEN;
  std::string titlu = text_sau_gol(optiuni, "title");
  auto s = std::make_unique<Selectie>(Selectie{
      Obiect<GtkFileChooserNative>(gtk_file_chooser_native_new(
          titlu.empty() ? nullptr : titlu.c_str(), a.fereastra, actiune, nullptr, nullptr)),
      a.rezolva, multiple});
  GtkNativeDialog* dialog = GTK_NATIVE_DIALOG(s->dialog.get());
  GtkFileChooser* sel = GTK_FILE_CHOOSER(dialog);
  gtk_native_dialog_set_modal(dialog, TRUE);
  gtk_file_chooser_set_select_multiple(sel, multiple);
  if (salvare) gtk_file_chooser_set_do_overwrite_confirmation(sel, TRUE);

  // Filters are skipped when choosing a folder. A filter object with no "name" gets an empty name,
  // and one with no string extensions matches nothing.
  if (auto it = optiuni.find("filters"); it != optiuni.end() && it->is_array() && !dosar) {
    for (const auto& f : *it) {
      if (!f.is_object()) continue;
      // Floating: the chooser takes it below.
      GtkFileFilter* filtru = gtk_file_filter_new();
      gtk_file_filter_set_name(filtru, text_sau_gol(f, "name").c_str());
      if (auto e = f.find("extensions"); e != f.end() && e->is_array())
        for (const auto& ext : *e)
          if (ext.is_string())
            gtk_file_filter_add_pattern(filtru,
                                        model_fara_majuscule(ext.get<std::string>()).c_str());
      gtk_file_chooser_add_filter(sel, filtru);  // takes the filter
    }
  }

  // An existing directory becomes the current folder. For save, any other path is split into a
  // folder and a proposed name, so "/tmp/a.pdf" opens /tmp with "a.pdf" filled in. For open, the
  // path is selected as a file. The error_code keeps is_directory from throwing, and a path that
  // cannot be read counts as not a directory.
  if (std::string implicit = text_sau_gol(optiuni, "defaultPath"); !implicit.empty()) {
    std::error_code ec;
    std::filesystem::path cale(implicit);
    if (std::filesystem::is_directory(cale, ec)) {
      gtk_file_chooser_set_current_folder(sel, cale.c_str());
    } else if (salvare) {
      if (cale.has_parent_path())
        gtk_file_chooser_set_current_folder(sel, cale.parent_path().c_str());
      gtk_file_chooser_set_current_name(sel, cale.filename().c_str());
    } else {
      gtk_file_chooser_set_filename(sel, cale.c_str());
    }
  }

  // Connected before show and released only after it, so the handler is the single owner of s once
  // the dialog can answer.
  g_signal_connect(dialog, "response", G_CALLBACK(raspuns_selector), s.get());
  gtk_native_dialog_show(dialog);
  s.release();  // now the handler's
}

// An open message box and the call it answers; owned by its "response"
// handler. GTK holds a top-level window until it is destroyed, so the
// owner destroys it.
struct Mesaj {
  FereastraProprie dialog;
  Rezolvitor rezolva;
};

// Any response, including closing the window, answers null. The unique_ptr then destroys the
// dialog through FereastraProprie.
void raspuns_mesaj(GtkDialog*, gint, gpointer date) {
  std::unique_ptr<Mesaj> m(static_cast<Mesaj*>(date));
  m->rezolva({true, "null"});
}

void mesaj(ApelPlugin& a) {
  const json& arg = a.argumente;
  std::string kind = text_sau_gol(arg, "kind");
  // A missing or unknown kind falls back to an info message.
  GtkMessageType tip = kind == "error"     ? GTK_MESSAGE_ERROR
                       : kind == "warning" ? GTK_MESSAGE_WARNING
                                           : GTK_MESSAGE_INFO;
  auto m = std::make_unique<Mesaj>(
      Mesaj{FereastraProprie(gtk_message_dialog_new(
                a.fereastra, GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT), tip,
                GTK_BUTTONS_NONE, "%s", text_sau_gol(arg, "message").c_str())),
            a.rezolva});
  GtkWidget* dialog = m->dialog.get();
  if (std::string titlu = text_sau_gol(arg, "title"); !titlu.empty())
    gtk_window_set_title(GTK_WINDOW(dialog), titlu.c_str());
  std::string buton = text_sau_gol(arg, "okButtonLabel");
  // Without a string okButtonLabel, the only button reads "OK".
  gtk_dialog_add_button(GTK_DIALOG(dialog), buton.empty() ? "OK" : buton.c_str(), GTK_RESPONSE_OK);
  g_signal_connect(dialog, "response", G_CALLBACK(raspuns_mesaj), m.get());
  gtk_widget_show(dialog);
  m.release();  // now the handler's
}

// Returns false only for a command this plugin lacks, so the bridge can try another plugin. Every
// other path answers an error at once or opens a dialog that answers later, and returns true.
bool trateaza(ApelPlugin& a) {
  if (a.comanda != "open" && a.comanda != "save" && a.comanda != "message") return false;
  if (!a.argumente.is_object()) {
    a.rezolva({false, fmt::format("invalid args for command `{}`: expected an object", a.comanda)});
    return true;
  }
  if (a.comanda == "message") {
    mesaj(a);
    return true;
  }
  auto it = a.argumente.find("options");
  json optiuni = it != a.argumente.end() && it->is_object() ? *it : json::object();
  // A missing or null "options" means no options; any other non-object value is an error.
  if (it != a.argumente.end() && !it->is_object() && !it->is_null()) {
    a.rezolva({false, fmt::format("invalid args `options` for command `{}`: expected an object",
                                  a.comanda)});
    return true;
  }
  selector(a, optiuni, a.comanda == "save");
  return true;
}

}  // namespace

// The name "dialog" is matched against the part between "plugin:" and "|" in a command's name.
Plugin plugin_dialog() {
  return Plugin{std::make_shared<Plugin::Impl>(Plugin::Impl{"dialog", trateaza})};
}

}  // namespace ziri::shell
