/*
 * Puts the page's listen and unlisten requests into the command registry. Each reads its
 * arguments, stops at the first unreadable one and only then touches the hub. The registered
 * lambdas hold the hub by reference, so it must outlive them.
 */
#include "bridge/event_commands.hpp"

#include <array>

#include "bridge/arguments.hpp"

namespace keyvane::bridge {
namespace {

CommandResult listen(EventHub& hub, const nlohmann::json& args) {
  const auto event = string_argument(args, "listen", "event");
  if (!event) {
    return std::unexpected(event.error());
  }
  const auto handler = unsigned_argument(args, "listen", "handler");
  if (!handler) {
    return std::unexpected(handler.error());
  }
  if (auto listening = hub.listen(*event, *handler); !listening) {
    return std::unexpected(listening.error());
  }
  // The page's own number is the answer, and unlisten expects that same number back as `eventId`.
  return *handler;
}

CommandResult unlisten(EventHub& hub, const nlohmann::json& args) {
  const auto event = string_argument(args, "unlisten", "event");
  if (!event) {
    return std::unexpected(event.error());
  }
  const auto id = unsigned_argument(args, "unlisten", "eventId");
  if (!id) {
    return std::unexpected(id.error());
  }
  // The hub ignores a pair that isn't registered, so a repeated unlisten answers null as well.
  hub.unlisten(*event, *id);
  return nullptr;
}

}  // namespace

std::expected<void, std::string> add_event_commands(CommandRegistry& registry, EventHub& hub) {
  std::array commands{
      NamedCommand{"event.listen",
                   answer_now([&hub](const nlohmann::json& args) { return listen(hub, args); })},
      NamedCommand{"event.unlisten",
                   answer_now([&hub](const nlohmann::json& args) { return unlisten(hub, args); })},
  };
  return registry.add_all(commands);
}

}  // namespace keyvane::bridge
