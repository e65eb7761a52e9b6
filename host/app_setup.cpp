/*
 * Gathers the build-time constants, the asset table and the icon into one setup value and returns
 * it. Members not assigned here keep the defaults ShellSetup gives them, so the caller has to fill
 * those in before using it.
 */
#include "app_setup.hpp"

#include "app_config.hpp"
#include "assets/ui_assets.hpp"
#include "assets/window_icon.hpp"

namespace keyvane {

platform::ShellSetup configured_shell_setup() {
  platform::ShellSetup setup;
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
  return setup;
}

}  // namespace keyvane
