// The Windows program's window shell: the WebView2 one, with the loader beside the executable
// and the profile folder as the web view's user data folder.

#include <utility>

#include "app_config.hpp"
#include "platform/profile_folder.hpp"
#include "platform/webview2/environment_factory.hpp"
#include "platform/webview2/webview2_window_shell.hpp"
#include "platform/window_shell.hpp"

namespace keyvane::platform {

std::expected<std::unique_ptr<WindowShell>, std::string> make_window_shell() {
  auto factory = webview2::load_environment_factory();
  if (!factory) {
    return std::unexpected(factory.error());
  }
  // Asked here, before the profile is touched: without a runtime nothing is written.
  if (auto version = webview2::installed_runtime_version(*factory); !version) {
    return std::unexpected(version.error());
  }
  return webview2::make_webview2_window_shell(
      {.create_environment =
           [factory = *std::move(factory)](
               const wchar_t* browser_folder, const wchar_t* user_data_folder,
               ICoreWebView2EnvironmentOptions* options,
               ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) -> long {
         return factory.create(browser_folder, user_data_folder, options, handler);
       },
       .user_data_folder = profile_folder(config::kApplicationId)});
}

}  // namespace keyvane::platform
