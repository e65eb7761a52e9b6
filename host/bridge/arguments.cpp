#include "bridge/arguments.hpp"

namespace keyvane::bridge {
namespace {

std::string invalid_args(std::string_view command, std::string_view key, std::string_view reason) {
  return "invalid args `" + std::string(key) + "` for command `" + std::string(command) +
         "`: " + std::string(reason);
}

}  // namespace

std::expected<std::string, std::string> string_argument(const nlohmann::json& args,
                                                        std::string_view command,
                                                        std::string_view key) {
  // find() answers end() for anything but an object, so a stray array also reads as missing.
  const auto member = args.find(key);
  if (member == args.end()) {
    return std::unexpected(invalid_args(
        command, key,
        "command " + std::string(command) + " missing required key " + std::string(key)));
  }
  // The JSON library's own description of a type mismatch is the reason the page sees.
  try {
    return member->get<std::string>();
  } catch (const nlohmann::json::exception& error) {
    return std::unexpected(invalid_args(command, key, error.what()));
  }
}

}  // namespace keyvane::bridge
