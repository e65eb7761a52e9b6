// Window shell on GTK 3 + WebKitGTK 4.1: one window whose only content is the web view.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>

#include "platform/gtk_webkit/asset_scheme.hpp"
#include "platform/gtk_webkit/automation.hpp"
#include "platform/gtk_webkit/bridge_channel.hpp"
#include "platform/gtk_webkit/main_window.hpp"
#include "platform/gtk_webkit/navigation_policy.hpp"
#include "platform/gtk_webkit/shell_state.hpp"
#include "platform/window_shell.hpp"

namespace keyvane::platform {
namespace gtk_webkit {
namespace {

// A persistent profile, so local storage (the saved settings) survives restarts.
WebKitWebContext* create_web_context(const ApplicationInfo& application) {
  const std::string id(application.identifier);
  gchar* data_directory = g_build_filename(g_get_user_data_dir(), id.c_str(), nullptr);
  gchar* cache_directory = g_build_filename(g_get_user_cache_dir(), id.c_str(), nullptr);
  WebKitWebsiteDataManager* data_manager = webkit_website_data_manager_new(
      "base-data-directory", data_directory, "base-cache-directory", cache_directory, nullptr);
  g_free(data_directory);
  g_free(cache_directory);
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(data_manager);
  g_object_unref(data_manager);
  return context;
}

WebKitWebView* create_web_view(WebKitWebContext* context, WebKitUserContentManager* content,
                               bool automated) {
  return WEBKIT_WEB_VIEW(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content,
                   "is-controlled-by-automation", automated ? TRUE : FALSE, nullptr));
}

class GtkWebKitShell final : public WindowShell {
 public:
  std::expected<void, std::string> run(const ShellSetup& setup) override {
    const std::string application_name(setup.application.name);
    g_set_prgname("keyvane");
    g_set_application_name(application_name.c_str());
    // GTK gets no argv: the host takes no command-line options, not even GTK's own.
    if (!gtk_init_check(nullptr, nullptr)) {
      return std::unexpected(std::string("failed to initialize GTK: cannot open a display"));
    }

    ShellState state{.setup = &setup, .view = nullptr};
    WebKitWebContext* context = create_web_context(setup.application);
    register_asset_scheme(context, state);
    const bool automated = automation_requested();
    if (automated) {
      allow_automation(context, state);
    }

    WebKitUserContentManager* content = webkit_user_content_manager_new();
    install_bridge(content, state);
    state.view = create_web_view(context, content, automated);
    g_object_unref(content);
    if (state.view == nullptr) {
      g_object_unref(context);
      return std::unexpected(std::string("failed to create the web view"));
    }
    install_navigation_policy(state.view, state);

    GtkWindow* window = create_main_window(setup.window, setup.window_icon_png);
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(state.view));
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    // A request to close the view (a WebDriver session closing its window) closes the window.
    g_signal_connect_swapped(state.view, "close", G_CALLBACK(gtk_widget_destroy), window);

    const std::string start_url(setup.start_url);
    webkit_web_view_load_uri(state.view, start_url.c_str());
    gtk_widget_show_all(GTK_WIDGET(window));
    gtk_window_present(window);
    gtk_widget_grab_focus(GTK_WIDGET(state.view));

    gtk_main();

    g_object_unref(context);
    return {};
  }
};

}  // namespace
}  // namespace gtk_webkit

std::unique_ptr<WindowShell> make_window_shell() {
  return std::make_unique<gtk_webkit::GtkWebKitShell>();
}

}  // namespace keyvane::platform
