// Window shell on GTK 3 + WebKitGTK 4.1: one window whose only content is the web view.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <memory>
#include <string>
#include <string_view>

#include "bridge/command_registry.hpp"
#include "bridge/delivery_pacer.hpp"
#include "bridge/event_commands.hpp"
#include "bridge/event_hub.hpp"
#include "diagnostics.hpp"
#include "platform/gtk_webkit/asset_scheme.hpp"
#include "platform/gtk_webkit/automation.hpp"
#include "platform/gtk_webkit/bridge_channel.hpp"
#include "platform/gtk_webkit/main_loop_queue.hpp"
#include "platform/gtk_webkit/main_window.hpp"
#include "platform/gtk_webkit/navigation_policy.hpp"
#include "platform/gtk_webkit/rendering_policy.hpp"
#include "platform/gtk_webkit/shell_state.hpp"
#include "platform/private_folder.hpp"
#include "platform/profile_folder.hpp"
#include "platform/window_shell.hpp"
#include "start_trace.hpp"

namespace keyvane::platform {
namespace gtk_webkit {
namespace {

// A persistent profile, so local storage (the saved settings) survives restarts.
WebKitWebContext* create_web_context(const ApplicationInfo& application) {
  const std::string id(application.identifier);
  const std::string data_directory = profile_folder(application.identifier).string();
  gchar* cache_directory = g_build_filename(g_get_user_cache_dir(), id.c_str(), nullptr);
  // Made here, owner-only, before WebKit makes them open to every user.
  for (const char* folder : {data_directory.c_str(), static_cast<const char*>(cache_directory)}) {
    if (auto made = make_owner_only_folders(folder); !made) {
      report_problem(made.error());
    }
  }
  WebKitWebsiteDataManager* data_manager =
      webkit_website_data_manager_new("base-data-directory", data_directory.c_str(),
                                      "base-cache-directory", cache_directory, nullptr);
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

// The program's name in lower case, as desktop files and window managers know it.
std::string program_name(std::string_view product_name) {
  std::string name(product_name);
  std::ranges::transform(name, name.begin(),
                         [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return name;
}

class GtkWebKitShell final : public WindowShell {
 public:
  std::expected<void, std::string> add_commands(bridge::CommandRegistry& registry) override {
    return bridge::add_event_commands(registry, events_);
  }

  std::expected<void, std::string> run(const ShellSetup& setup) override {
    const std::string application_name(setup.application.name);
    g_set_prgname(program_name(setup.application.name).c_str());
    g_set_application_name(application_name.c_str());
    // GTK gets no argv: the host takes no command-line options, not even GTK's own.
    if (!gtk_init_check(nullptr, nullptr)) {
      return std::unexpected(std::string("failed to initialize GTK: cannot open a display"));
    }
    mark_start("GTK initialised");

    ShellState state{.setup = &setup, .view = nullptr, .main_loop = &main_loop_};
    WebKitWebContext* context = create_web_context(setup.application);
    register_asset_scheme(context, state);
    mark_start("web context made");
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
    mark_start("web view made");
    apply_rendering_policy(state.view);
    install_navigation_policy(state.view, state);
    view_ = state.view;
    // A new document starts without listeners; the old one's go with it.
    g_signal_connect(state.view, "load-changed", G_CALLBACK(on_load_changed), this);
    g_signal_connect(
        context, "initialize-web-extensions",
        G_CALLBACK(+[](WebKitWebContext*, gpointer) { mark_start("web process starting"); }),
        nullptr);

    GtkWindow* window = create_main_window(setup.window, setup.window_icon_png);
    window_ = window;
    g_signal_connect(window, "destroy", G_CALLBACK(on_window_destroyed), this);
    g_signal_connect(window, "map-event",
                     G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer) -> gboolean {
                       mark_start("window mapped");
                       return FALSE;
                     }),
                     nullptr);
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(state.view));
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    // A request to close the view (a WebDriver session closing its window) closes the window.
    g_signal_connect_swapped(state.view, "close", G_CALLBACK(gtk_widget_destroy), window);

    const std::string start_url(setup.start_url);
    webkit_web_view_load_uri(state.view, start_url.c_str());
    mark_start("load asked");
    gtk_widget_show_all(GTK_WIDGET(window));
    gtk_window_present(window);
    gtk_widget_grab_focus(GTK_WIDGET(state.view));
    mark_start("window shown");

    gtk_main();

    view_ = nullptr;
    window_ = nullptr;
    main_loop_.close();
    events_.forget_listeners();
    g_object_unref(context);
    return {};
  }

  void post(std::function<void()> task) override { main_loop_.post(std::move(task)); }

  void bring_to_front(std::string_view activation_token) override {
    main_loop_.post([this, token = std::string(activation_token)] {
      if (window_ == nullptr) {
        return;
      }
      // The desktop's token (X11 startup id or Wayland activation) lets the window take the
      // focus although another program started this request.
      if (!token.empty()) {
        gtk_window_set_startup_id(window_, token.c_str());
      }
      gtk_window_present(window_);
    });
  }

  std::expected<void, std::string> emit(std::string_view event,
                                        const nlohmann::json& payload) override {
    return events_.emit(event, payload);
  }

 private:
  static void on_window_destroyed(GtkWidget* /*window*/, gpointer self) {
    static_cast<GtkWebKitShell*>(self)->window_ = nullptr;
  }

  static void on_load_changed(WebKitWebView* /*view*/, WebKitLoadEvent load_event, gpointer self) {
    static constexpr std::array<std::string_view, 4> kLoadEvents = {
        "load started", "load redirected", "load committed", "load finished"};
    if (static_cast<std::size_t>(load_event) < kLoadEvents.size()) {
      mark_start(kLoadEvents[static_cast<std::size_t>(load_event)]);
    }
    if (load_event == WEBKIT_LOAD_COMMITTED) {
      static_cast<GtkWebKitShell*>(self)->events_.forget_listeners();
    }
  }

  // On the main loop: the events emitted since the last delivery, as many as the pacer allows,
  // in one script evaluation; the page calls each listener for each event separately. One
  // evaluation at a time: the next batch goes when the page has handled this one, so input
  // to the page never queues behind more than one batch.
  void deliver_events() {
    if (view_ == nullptr || evaluating_) {
      return;
    }
    std::vector<bridge::EventDelivery> deliveries = events_.take_pending(pacer_.batch_size());
    if (deliveries.empty()) {
      return;
    }
    const std::string script = bridge::delivery_script(deliveries);
    evaluating_ = true;
    auto* batch = new DeliveredBatch{this, deliveries.size(), std::chrono::steady_clock::now()};
    webkit_web_view_evaluate_javascript(view_, script.data(), static_cast<gssize>(script.size()),
                                        nullptr, nullptr, nullptr, &GtkWebKitShell::on_delivered,
                                        batch);
  }

  struct DeliveredBatch {
    GtkWebKitShell* shell;
    std::size_t events;
    std::chrono::steady_clock::time_point sent;
  };

  static void on_delivered(GObject* view, GAsyncResult* result, gpointer data) {
    std::unique_ptr<DeliveredBatch> batch(static_cast<DeliveredBatch*>(data));
    GError* error = nullptr;
    if (JSCValue* value =
            webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &error)) {
      g_object_unref(value);
    }
    // A page that went away meanwhile; its listeners went with it.
    g_clear_error(&error);
    GtkWebKitShell& shell = *batch->shell;
    shell.evaluating_ = false;
    shell.pacer_.finished(batch->events, std::chrono::steady_clock::now() - batch->sent);
    shell.deliver_events();
  }

  MainLoopQueue main_loop_;
  bridge::DeliveryPacer pacer_;
  bool evaluating_ = false;
  bridge::EventHub events_{[this] { main_loop_.post([this] { deliver_events(); }); }};
  WebKitWebView* view_ = nullptr;
  GtkWindow* window_ = nullptr;
};

}  // namespace
}  // namespace gtk_webkit

std::expected<std::unique_ptr<WindowShell>, std::string> make_window_shell() {
  return std::make_unique<gtk_webkit::GtkWebKitShell>();
}

}  // namespace keyvane::platform
