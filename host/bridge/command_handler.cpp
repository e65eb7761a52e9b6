/*
 * Keeps functions in a map by name and runs one on the calling thread, returning its result
 * directly instead of through a reply.
 */
#include "bridge/command_handler.hpp"

#include "bridge/error_texts.hpp"

namespace keyvane::bridge {

std::expected<void, std::string> CommandHandler::add(std::string name, CommandFunction function) {
  // On a duplicate, try_emplace keeps the first function, and where points to its entry.
  const auto [where, inserted] = commands_.try_emplace(std::move(name), std::move(function));
  if (!inserted) {
    return std::unexpected("Command " + where->first + " registered twice");
  }
  return {};
}

CommandResult CommandHandler::run(std::string_view name, const nlohmann::json& args) const {
  const auto found = commands_.find(name);
  if (found == commands_.end()) {
    return std::unexpected(command_not_found(name));
  }
  return found->second(args);
}

}  // namespace keyvane::bridge
