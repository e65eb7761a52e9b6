// The Windows build has no window yet: its shell fails to start with a cause that says so,
// so the program ends as it does wherever the web view cannot be had.

#include "platform/window_shell.hpp"

namespace keyvane::platform {
namespace {

class NoWindowShell final : public WindowShell {
 public:
  std::expected<void, std::string> add_commands(bridge::CommandRegistry& /*registry*/) override {
    return {};
  }

  std::expected<void, std::string> run(const ShellSetup& /*setup*/) override {
    return std::unexpected(std::string(
        "no window shell in this Windows build yet: the WebView2 window is not part of it"));
  }

  // There is no loop to run tasks on, nor a page to hear events.
  void post(std::function<void()> /*task*/) override {}
  std::expected<void, std::string> emit(std::string_view /*event*/,
                                        const nlohmann::json& /*payload*/) override {
    return {};
  }
};

}  // namespace

std::unique_ptr<WindowShell> make_window_shell() {
  return std::make_unique<NoWindowShell>();
}

}  // namespace keyvane::platform
