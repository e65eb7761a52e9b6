#include "bridge/permission_set.hpp"

#include <algorithm>
#include <span>

#include "app_config.hpp"

namespace keyvane::bridge {
namespace {

// The main window's documented permission set, whole. The host registers only a handful of
// these operations (the opener's and the updater's); the rest are granted so that a call
// is refused for the reason the documentation gives: not allowed outside this set, and
// "not found" inside it for an operation this host does not provide. Granting a name never
// makes an operation exist.

// Window shell defaults: application information, events, read-only window queries,
// web view queries, path and image helpers, the default menu and tray, resource handles.
constexpr std::string_view kShellDefaults[] = {
    // application information
    "app.name",
    "app.version",
    "app.shell_version",
    "app.identifier",
    "app.bundle_type",
    "app.register_listener",
    "app.remove_listener",
    // events
    "event.listen",
    "event.unlisten",
    "event.emit",
    "event.emit_to",
    // read-only window queries, and toggle-maximize
    "window.list",
    "window.scale_factor",
    "window.inner_position",
    "window.outer_position",
    "window.inner_size",
    "window.outer_size",
    "window.is_fullscreen",
    "window.is_minimized",
    "window.is_maximized",
    "window.is_focused",
    "window.is_decorated",
    "window.is_resizable",
    "window.is_maximizable",
    "window.is_minimizable",
    "window.is_closable",
    "window.is_visible",
    "window.is_enabled",
    "window.is_always_on_top",
    "window.title",
    "window.theme",
    "window.current_monitor",
    "window.primary_monitor",
    "window.monitor_from_point",
    "window.available_monitors",
    "window.cursor_position",
    "window.toggle_maximize",
    // web views
    "webview.list",
    "webview.position",
    "webview.size",
    "webview.toggle_devtools",
    // path helpers
    "path.resolve",
    "path.resolve_directory",
    "path.normalize",
    "path.join",
    "path.dirname",
    "path.extname",
    "path.basename",
    "path.is_absolute",
    // image helpers
    "image.new",
    "image.from_bytes",
    "image.from_path",
    "image.rgba",
    "image.size",
    // the default menu
    "menu.new",
    "menu.create_default",
    "menu.append",
    "menu.prepend",
    "menu.insert",
    "menu.remove",
    "menu.remove_at",
    "menu.items",
    "menu.get",
    "menu.popup",
    "menu.set_as_app_menu",
    "menu.set_as_window_menu",
    "menu.text",
    "menu.set_text",
    "menu.is_enabled",
    "menu.set_enabled",
    "menu.set_accelerator",
    "menu.is_checked",
    "menu.set_checked",
    "menu.set_icon",
    // the default tray
    "tray.new",
    "tray.get_by_id",
    "tray.remove_by_id",
    "tray.set_icon",
    "tray.set_menu",
    "tray.set_tooltip",
    "tray.set_title",
    "tray.set_visible",
    "tray.set_temp_dir_path",
    "tray.set_icon_as_template",
    "tray.set_show_menu_on_left_click",
    // resource handles
    "resources.close",
};

// Which URLs open_url accepts is the URL opener's own rule (mailto, tel, http, https).
constexpr std::string_view kUrlOpenerDefaults[] = {
    "opener.open_url",
    "opener.reveal_item_in_dir",
};

constexpr std::string_view kUpdaterDefaults[] = {
    "updater.check",
    "updater.download",
    "updater.install",
    "updater.download_and_install",
};

constexpr std::span<const std::string_view> kMainWindowSets[] = {
    kShellDefaults,
    kUrlOpenerDefaults,
    kUpdaterDefaults,
};

}  // namespace

bool permission_granted(std::string_view window_label, std::string_view operation) {
  if (window_label != config::kWindowLabel) {
    return false;
  }
  return std::ranges::any_of(kMainWindowSets, [operation](std::span<const std::string_view> set) {
    return std::ranges::find(set, operation) != set.end();
  });
}

}  // namespace keyvane::bridge
