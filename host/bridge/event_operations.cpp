/*
 * Builds the listen and unlisten commands as values and leaves registering them to the caller.
 * Both read their arguments before touching the hub, and both keep a reference to it, so the hub
 * must outlive the returned commands.
 */
#include "bridge/event_operations.hpp"

#include "bridge/arguments.hpp"

namespace keyvane::bridge {

Command listen_operation(EventHub& hub) {
  return answer_now([&hub](const nlohmann::json& args) -> CommandResult {
    const auto event = string_argument(args, "listen", "event");
    if (!event) {
      return std::unexpected(event.error());
    }
    const auto handler = unsigned_argument(args, "listen", "handler");
    if (!handler) {
      return std::unexpected(handler.error());
    }
    // A name the hub refuses is not registered, and its text goes to the page unchanged.
    if (auto listening = hub.listen(*event, *handler); !listening) {
      return std::unexpected(listening.error());
    }
    return *handler;
  });
}

Command unlisten_operation(EventHub& hub) {
  return answer_now([&hub](const nlohmann::json& args) -> CommandResult {
    const auto event = string_argument(args, "unlisten", "event");
    if (!event) {
      return std::unexpected(event.error());
    }
    const auto id = unsigned_argument(args, "unlisten", "eventId");
    if (!id) {
      return std::unexpected(id.error());
    }
    hub.unlisten(*event, *id);
    return nullptr;
  });
}

}  // namespace keyvane::bridge
