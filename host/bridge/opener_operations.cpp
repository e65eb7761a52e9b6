#include "bridge/opener_operations.hpp"

#include "bridge/arguments.hpp"
#include "platform/openable_url.hpp"

namespace keyvane::bridge {

CommandFunction open_url_operation(platform::UrlOpener& opener) {
  return [&opener](const nlohmann::json& args) -> CommandResult {
    auto url = string_argument(args, "open_url", "url");
    if (!url) {
      return std::unexpected(url.error());
    }
    if (auto permitted = platform::check_openable_url(*url); !permitted) {
      return std::unexpected(permitted.error());
    }
    if (auto opened = opener.open(*url); !opened) {
      return std::unexpected(opened.error());
    }
    return nullptr;
  };
}

}  // namespace keyvane::bridge
