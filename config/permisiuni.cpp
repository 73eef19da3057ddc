// The platform commands granted to the window "main".
#include <fmt/format.h>

#include <algorithm>

#include "config/context.h"
#include "config/intern.h"

namespace ziri::context {
namespace {

// The default sets of the shell's core areas (application, events, images,
// menus, paths, resources, tray, web view, window) and of the file-dialog
// and shell plugins, as those define them; sorted for the lookup.
constexpr std::string_view comenzi_permise[] = {
    "plugin:app|bundle_type",
    "plugin:app|identifier",
    "plugin:app|name",
    "plugin:app|register_listener",
    "plugin:app|remove_listener",
    "plugin:app|supports_multiple_windows",
    "plugin:app|tauri_version",
    "plugin:app|version",
    "plugin:dialog|message",
    "plugin:dialog|open",
    "plugin:dialog|save",
    "plugin:event|emit",
    "plugin:event|emit_to",
    "plugin:event|listen",
    "plugin:event|unlisten",
    "plugin:image|from_bytes",
    "plugin:image|from_path",
    "plugin:image|new",
    "plugin:image|rgba",
    "plugin:image|size",
    "plugin:menu|append",
    "plugin:menu|create_default",
    "plugin:menu|get",
    "plugin:menu|insert",
    "plugin:menu|is_checked",
    "plugin:menu|is_enabled",
    "plugin:menu|items",
    "plugin:menu|new",
    "plugin:menu|popup",
    "plugin:menu|prepend",
    "plugin:menu|remove",
    "plugin:menu|remove_at",
    "plugin:menu|set_accelerator",
    "plugin:menu|set_as_app_menu",
    "plugin:menu|set_as_help_menu_for_nsapp",
    "plugin:menu|set_as_window_menu",
    "plugin:menu|set_as_windows_menu_for_nsapp",
    "plugin:menu|set_checked",
    "plugin:menu|set_enabled",
    "plugin:menu|set_icon",
    "plugin:menu|set_text",
    "plugin:menu|text",
    "plugin:path|basename",
    "plugin:path|dirname",
    "plugin:path|extname",
    "plugin:path|is_absolute",
    "plugin:path|join",
    "plugin:path|normalize",
    "plugin:path|resolve",
    "plugin:path|resolve_directory",
    "plugin:resources|close",
    "plugin:shell|open",
    "plugin:tray|get_by_id",
    "plugin:tray|new",
    "plugin:tray|remove_by_id",
    "plugin:tray|set_icon",
    "plugin:tray|set_icon_as_template",
    "plugin:tray|set_icon_with_as_template",
    "plugin:tray|set_menu",
    "plugin:tray|set_show_menu_on_left_click",
    "plugin:tray|set_temp_dir_path",
    "plugin:tray|set_title",
    "plugin:tray|set_tooltip",
    "plugin:tray|set_visible",
    "plugin:webview|get_all_webviews",
    "plugin:webview|internal_toggle_devtools",
    "plugin:webview|webview_position",
    "plugin:webview|webview_size",
    "plugin:window|activity_name",
    "plugin:window|available_monitors",
    "plugin:window|current_monitor",
    "plugin:window|cursor_position",
    "plugin:window|get_all_windows",
    "plugin:window|inner_position",
    "plugin:window|inner_size",
    "plugin:window|internal_toggle_maximize",
    "plugin:window|is_always_on_top",
    "plugin:window|is_closable",
    "plugin:window|is_decorated",
    "plugin:window|is_enabled",
    "plugin:window|is_focused",
    "plugin:window|is_fullscreen",
    "plugin:window|is_maximizable",
    "plugin:window|is_maximized",
    "plugin:window|is_minimizable",
    "plugin:window|is_minimized",
    "plugin:window|is_resizable",
    "plugin:window|is_visible",
    "plugin:window|monitor_from_point",
    "plugin:window|outer_position",
    "plugin:window|outer_size",
    "plugin:window|primary_monitor",
    "plugin:window|scale_factor",
    "plugin:window|scene_identifier",
    "plugin:window|theme",
    "plugin:window|title",
};

}  // namespace

// Returns a view over the sorted table above. The array has static storage, so the span stays
// valid for the whole run and callers may keep it. Its ascending order is the order that
// std::binary_search in verifica_acl needs, if Permisiuni::comenzi is filled from it.
std::span<const std::string_view> comenzi_platforma_permise() { return comenzi_permise; }

// Grants a call only when all three tests pass: pagina_proprie is true, the window label equals
// permisiuni.fereastra byte for byte (case counts), and the command is in permisiuni.comenzi. The
// lookup is a binary search, so comenzi must be sorted in std::string_view order; an unsorted list
// can deny a listed command. The && chain stops at the first failed test, so a call from a foreign
// page never reaches the search.
std::expected<void, std::string> verifica_acl(const Permisiuni& permisiuni,
                                              std::string_view comanda, std::string_view fereastra,
                                              bool pagina_proprie) {
  // The one grant pattern is a plain label: it matches only itself.
  bool permisa = pagina_proprie && fereastra == permisiuni.fereastra &&
                 std::binary_search(permisiuni.comenzi.begin(), permisiuni.comenzi.end(), comanda);
  // Success carries no value; callers only check whether the expected holds one. For example, with
  // fereastra "main", "plugin:window|title" from window "main" with pagina_proprie true passes.
  if (permisa) return {};
  // Every refusal gives the same text, whichever test failed. An unlisted command gives "Command
  // plugin:fs|read not allowed by ACL", and so does a listed one asked from another window or with
  // pagina_proprie false. An empty command name is refused unless the list holds an empty entry.
  return std::unexpected(fmt::format("Command {} not allowed by ACL", comanda));
}

}  // namespace ziri::context
