/*
 * Builds the URL-opening command for the caller to register; it holds the opener by reference, so
 * the opener must outlive it.
 */
#include "bridge/opener_operations.hpp"

#include "bridge/arguments.hpp"

namespace keyvane::bridge {

Command open_url_operation(ExternalOpener& opener) {
  return answer_now([&opener](const nlohmann::json& args) -> CommandResult {
    auto url = string_argument(args, "open_url", "url");
    if (!url) {
      return std::unexpected(url.error());
    }
    if (auto opened = opener.open(*url); !opened) {
      return std::unexpected(opened.error());
    }
    return nullptr;
  });
}

}  // namespace keyvane::bridge
