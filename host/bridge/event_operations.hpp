#pragma once

#include "bridge/command_registry.hpp"
#include "bridge/event_hub.hpp"

namespace keyvane::bridge {

// event.listen {event, handler}: registers the page's listener number `handler` for the event
// name and answers it. event.unlisten {event, eventId}: removes it again; answers null.
Command listen_operation(EventHub& hub);
Command unlisten_operation(EventHub& hub);

}  // namespace keyvane::bridge
