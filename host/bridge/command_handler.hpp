#pragma once

#include <expected>
#include <map>
#include <string>
#include <string_view>

#include "bridge/command_result.hpp"

namespace keyvane::bridge {

// The host's own commands, called by bare name (list_midi_ports, ...). Every document of
// the window may call them; the permission set does not apply.
class CommandHandler {
 public:
  // Fails if the name is taken: registering a command twice is a programming error.
  std::expected<void, std::string> add(std::string name, CommandFunction function);

  // Names compare exactly; an unknown one answers "Command <name> not found".
  CommandResult run(std::string_view name, const nlohmann::json& args) const;

 private:
  std::map<std::string, CommandFunction, std::less<>> commands_;
};

}  // namespace keyvane::bridge
