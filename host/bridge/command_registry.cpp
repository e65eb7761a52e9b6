/*
 * Keeps one map from names to commands and routes each request through it: permission first for
 * names with a dot, then the lookup, then the call. Refusals go out through the same reply the
 * command would have used.
 */
#include "bridge/command_registry.hpp"

#include <exception>
#include <utility>

#include "bridge/error_texts.hpp"
#include "bridge/permission_set.hpp"

namespace keyvane::bridge {

// If run throws, reply has not been called yet, so dispatch can still answer with the error.
Command answer_now(std::function<CommandResult(const nlohmann::json& args)> run) {
  return
      [run = std::move(run)](const nlohmann::json& args, const Reply& reply) { reply(run(args)); };
}

bool is_shell_operation(std::string_view name) {
  return name.find('.') != std::string_view::npos;
}

std::expected<void, std::string> CommandRegistry::add(std::string name, Command command) {
  const auto [where, inserted] = commands_.try_emplace(std::move(name), std::move(command));
  if (!inserted) {
    return std::unexpected("Command " + where->first + " registered twice");
  }
  return {};
}

std::expected<void, std::string> CommandRegistry::add_all(std::span<NamedCommand> commands) {
  for (auto& [name, command] : commands) {
    // Names and commands are moved out of the caller's rows; rows added before a taken name stay
    // registered.
    if (auto added = add(std::move(name), std::move(command)); !added) {
      return added;
    }
  }
  return {};
}

void CommandRegistry::dispatch(std::string_view window_label, std::string_view name,
                               const nlohmann::json& args, const Reply& reply) const {
  // Checked before the lookup, so an ungranted name with a dot is refused as not allowed even if
  // nothing is registered under it.
  if (is_shell_operation(name) && !permission_granted(window_label, name)) {
    reply(std::unexpected(texts::command_not_allowed(name)));
    return;
  }
  const auto found = commands_.find(name);
  if (found == commands_.end()) {
    reply(std::unexpected(texts::command_not_found(name)));
    return;
  }
  // A library error that escapes a command still answers the page.
  try {
    found->second(args, reply);
  } catch (const std::exception& error) {
    reply(std::unexpected(std::string(error.what())));
  }
}

}  // namespace keyvane::bridge
