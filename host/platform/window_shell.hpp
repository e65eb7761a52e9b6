#pragma once

#include <expected>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "assets/packed_asset.hpp"

namespace keyvane::bridge {
class CommandRegistry;
class ExternalOpener;
}  // namespace keyvane::bridge

namespace keyvane::platform {

struct WindowSettings {
  std::string_view label;
  std::string_view title;
  int width = 0;  // inner size at start, logical pixels
  int height = 0;
  int min_width = 0;
  int min_height = 0;
};

struct ApplicationInfo {
  std::string_view name;
  std::string_view version;
  int major = 0;
  int minor = 0;
  int micro = 0;
  std::string_view identifier;  // also names the profile and cache folders
};

// Everything the shell needs to open the window; the parts it points to outlive run().
struct ShellSetup {
  ApplicationInfo application;
  WindowSettings window;
  std::string_view start_url;
  assets::AssetTable assets;
  std::string_view window_icon_png;
  // Installed after the bridge object, in this order, before any script of a document of
  // the application's origin runs.
  std::vector<std::string_view> user_scripts;
  // Answers every request of the page.
  const bridge::CommandRegistry* commands = nullptr;
  // Receives the navigations that leave for http, https, mailto and tel.
  bridge::ExternalOpener* external_opener = nullptr;
};

// Native window + web view + event loop, and the bridge's two directions: requests of the
// page answered through the registry, events emitted to the page's listeners.
class WindowShell {
 public:
  virtual ~WindowShell() = default;

  // The shell's own commands (event.listen, event.unlisten).
  virtual std::expected<void, std::string> add_commands(bridge::CommandRegistry& registry) = 0;

  // Opens the window and runs the event loop on the calling thread until the window is
  // closed. Fails, before any window exists, when the shell cannot start (no display, no web
  // view), with the shell's description of the reason.
  virtual std::expected<void, std::string> run(const ShellSetup& setup) = 0;

  // Runs the task on the event loop's thread, after the tasks posted before it. Callable from
  // any thread; once the loop has ended, tasks are dropped.
  virtual void post(std::function<void()> task) = 0;

  // Raises the window above the others and gives it the focus, as a later start of the
  // program asks; `activation_token` is the one the desktop gave that start, if any.
  // Callable from any thread.
  virtual void bring_to_front(std::string_view /*activation_token*/) {}

  // Hands the event to the page's listeners registered for its name, in emit order, without
  // waiting for the page. Callable from any thread. Fails only for an invalid event name.
  virtual std::expected<void, std::string> emit(std::string_view event,
                                                const nlohmann::json& payload) = 0;
};

// The shell of the platform this executable is built for, or why it cannot be had (the web
// view's runtime missing, say): asked first, before anything of the profile is touched.
std::expected<std::unique_ptr<WindowShell>, std::string> make_window_shell();

}  // namespace keyvane::platform
