#pragma once

#include <expected>
#include <map>
#include <string>
#include <string_view>

#include "bridge/command_handler.hpp"
#include "bridge/command_result.hpp"

namespace keyvane::bridge {

// Routes one request from a document: namespaced window-shell operations ("opener.open_url")
// pass the permission set first; bare names go to the command handler.
class Dispatcher {
 public:
  explicit Dispatcher(const CommandHandler& commands) : commands_(commands) {}

  // Builds a window-shell operation. Granted operations that are never added answer
  // "Command <name> not found".
  std::expected<void, std::string> add_operation(std::string name, CommandFunction function);

  CommandResult dispatch(std::string_view window_label, std::string_view name,
                         const nlohmann::json& args) const;

 private:
  const CommandHandler& commands_;
  std::map<std::string, CommandFunction, std::less<>> operations_;
};

// Window-shell operations carry a namespace; the host's own commands never do.
bool is_shell_operation(std::string_view name);

}  // namespace keyvane::bridge
