/*
 * Registers one command whose handler owns the result passed in, so every call answers from that
 * same result and the folder is not tried again; a failure to register goes back to the caller.
 */
#include "profile/profile_commands.hpp"

#include <array>
#include <nlohmann/json.hpp>
#include <utility>

namespace keyvane::profile {

std::expected<void, std::string> add_profile_commands(bridge::CommandRegistry& registry,
                                                      std::expected<void, std::string> checked) {
  std::array commands{
      bridge::NamedCommand{
          "settings_storage_problem",
          bridge::answer_now([checked = std::move(checked)](const nlohmann::json&) {
            return bridge::CommandResult(checked ? nlohmann::json(nullptr)
                                                 : nlohmann::json(checked.error()));
          })},
  };
  return registry.add_all(commands);
}

}  // namespace keyvane::profile
