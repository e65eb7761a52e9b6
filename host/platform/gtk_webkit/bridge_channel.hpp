#pragma once

#include <webkit2/webkit2.h>

#include "platform/gtk_webkit/shell_state.hpp"

namespace keyvane::platform::gtk_webkit {

// Installs the bridge object and the setup's user scripts (documents of the application's
// origin only) and answers the bridge object's requests through the dispatcher.
void install_bridge(WebKitUserContentManager* content, ShellState& state);

}  // namespace keyvane::platform::gtk_webkit
