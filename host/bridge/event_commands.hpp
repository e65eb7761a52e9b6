#pragma once

#include <expected>
#include <string>

#include "bridge/command_registry.hpp"
#include "bridge/event_hub.hpp"

namespace keyvane::bridge {

// event.listen {event, handler}: registers the page's listener number `handler` for the event
// name and answers it. event.unlisten {event, eventId}: removes it again; answers null.
std::expected<void, std::string> add_event_commands(CommandRegistry& registry, EventHub& hub);

}  // namespace keyvane::bridge
