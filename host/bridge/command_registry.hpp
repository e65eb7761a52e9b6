#pragma once

#include <expected>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <span>
#include <string>
#include <string_view>

#include "bridge/command_result.hpp"
#include "bridge/reply.hpp"

namespace keyvane::bridge {

// Runs one request on the main thread. It answers through `reply`, there and then or later
// from any thread once its work is done.
using Command = std::function<void(const nlohmann::json& args, Reply reply)>;

// One row of a feature's command table.
struct NamedCommand {
  std::string name;
  Command command;
};

// For commands that have their answer at once.
Command answer_now(std::function<CommandResult(const nlohmann::json& args)> run);

// Window-shell operations carry a namespace ("opener.open_url"); the host's own commands
// never do.
bool is_shell_operation(std::string_view name);

// Every name the page can call, in one table: the host's own commands (bare names, open to
// every document of the window) and the window shell's operations (namespaced, each checked
// against the permission set first).
class CommandRegistry {
 public:
  // Fails if the name is taken: registering a name twice is a programming error.
  std::expected<void, std::string> add(std::string name, Command command);

  // A feature's whole table; stops at the first name that is taken.
  std::expected<void, std::string> add_all(std::span<NamedCommand> commands);

  // Names compare exactly. Refusals ("not allowed by ACL", "not found") answer at once.
  void dispatch(std::string_view window_label, std::string_view name, const nlohmann::json& args,
                const Reply& reply) const;

 private:
  std::map<std::string, Command, std::less<>> commands_;
};

}  // namespace keyvane::bridge
