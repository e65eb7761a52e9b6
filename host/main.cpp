// Start routine: builds the host from its parts in a fixed order, then runs the window shell
// until the window is closed.

#include <cstdio>
#include <exception>
#include <expected>
#include <memory>
#include <string>

#include "app_config.hpp"
#include "assets/ui_assets.hpp"
#include "assets/window_icon.hpp"
#include "bridge/command_handler.hpp"
#include "bridge/dispatcher.hpp"
#include "bridge/injected_scripts.hpp"
#include "bridge/opener_operations.hpp"
#include "platform/url_opener.hpp"
#include "platform/window_shell.hpp"

namespace {

using namespace keyvane;

constexpr int kExitShellFailed = 101;

std::expected<void, std::string> run_application() {
  // 1. The window shell with its defaults (it installs the bridge object in every page).
  std::unique_ptr<platform::WindowShell> shell = platform::make_window_shell();
  platform::ShellSetup setup;
  bridge::CommandHandler commands;
  bridge::Dispatcher dispatcher(commands);

  // 2. The URL opener, with the link-opening script that hands it links.
  std::unique_ptr<platform::UrlOpener> opener = platform::make_url_opener();
  if (auto added = dispatcher.add_operation("opener.open_url", bridge::open_url_operation(*opener));
      !added) {
    return added;
  }
  setup.user_scripts.push_back(bridge::kLinkOpenerScript);
  setup.url_opener = opener.get();

  // 3. The application updater goes here.

  // 4. The MIDI state, created empty under its lock, goes here.

  // 5. The command handler: list_midi_ports, connect_midi and disconnect_midi join
  //    `commands` with the MIDI service; until then every bare name answers "not found".

  // 6. The build-time configuration, with the asset table and the permission set (the
  //    dispatcher checks every namespaced operation against it).
  setup.application = {
      .name = config::kProductName,
      .version = config::kVersion,
      .major = config::kVersionMajor,
      .minor = config::kVersionMinor,
      .micro = config::kVersionMicro,
      .identifier = config::kApplicationId,
  };
  setup.window = {
      .label = config::kWindowLabel,
      .title = config::kWindowTitle,
      .width = config::kWindowWidth,
      .height = config::kWindowHeight,
      .min_width = config::kWindowMinWidth,
      .min_height = config::kWindowMinHeight,
  };
  setup.start_url = config::kStartUrl;
  setup.assets = assets::ui_asset_table();
  setup.window_icon_png = assets::kWindowIconPng;
  setup.dispatcher = &dispatcher;

  return shell->run(setup);
}

}  // namespace

// Command-line arguments are never read: WebKitWebDriver may pass some, and they mean nothing
// to the host.
int main() {
  try {
    if (auto ran = run_application(); !ran) {
      std::fprintf(stderr, "error while running %s application: %s\n",
                   std::string(config::kProductName).c_str(), ran.error().c_str());
      return kExitShellFailed;
    }
  } catch (const std::exception& error) {
    std::fprintf(stderr, "error while running %s application: %s\n",
                 std::string(config::kProductName).c_str(), error.what());
    return kExitShellFailed;
  }
  return 0;
}
