/*
 * Splits requests by the shape of their name: one with a dot must pass the window's permission set
 * and then be found among the operations added here, while one without goes straight to the
 * command handler.
 */
#include "bridge/dispatcher.hpp"

#include "bridge/error_texts.hpp"
#include "bridge/permission_set.hpp"

namespace keyvane::bridge {

bool is_shell_operation(std::string_view name) {
  return name.find('.') != std::string_view::npos;
}

std::expected<void, std::string> Dispatcher::add_operation(std::string name,
                                                           CommandFunction function) {
  // On a duplicate the function added first stays; the text takes the name from the map entry
  // because `name` has been handed over.
  const auto [where, inserted] = operations_.try_emplace(std::move(name), std::move(function));
  if (!inserted) {
    return std::unexpected("Operation " + where->first + " registered twice");
  }
  return {};
}

CommandResult Dispatcher::dispatch(std::string_view window_label, std::string_view name,
                                   const nlohmann::json& args) const {
  if (!is_shell_operation(name)) {
    return commands_.run(name, args);
  }
  if (!permission_granted(window_label, name)) {
    return std::unexpected(command_not_allowed(name));
  }
  const auto found = operations_.find(name);
  if (found == operations_.end()) {
    return std::unexpected(command_not_found(name));
  }
  return found->second(args);
}

}  // namespace keyvane::bridge
