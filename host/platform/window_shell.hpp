#pragma once

#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "assets/packed_asset.hpp"

namespace keyvane::bridge {
class Dispatcher;
}

namespace keyvane::platform {

class UrlOpener;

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
  const bridge::Dispatcher* dispatcher = nullptr;
  UrlOpener* url_opener = nullptr;  // receives navigations to http, https, mailto and tel
};

// Native window + web view + event loop.
class WindowShell {
 public:
  virtual ~WindowShell() = default;

  // Opens the window and runs the event loop on the calling thread until the window is
  // closed. Fails, before any window exists, when the shell cannot start (no display, no web
  // view), with the shell's description of the reason.
  virtual std::expected<void, std::string> run(const ShellSetup& setup) = 0;
};

// The shell of the platform this executable is built for.
std::unique_ptr<WindowShell> make_window_shell();

}  // namespace keyvane::platform
