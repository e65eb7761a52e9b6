#pragma once

#include <webkit2/webkit2.h>

#include "platform/gtk_webkit/shell_state.hpp"

namespace keyvane::platform::gtk_webkit {

// True when WebKitWebDriver started this process (it sets WEBKIT_INSPECTOR_SERVER).
bool automation_requested();

// Lets a WebDriver session drive the main view. Call only when automation_requested().
void allow_automation(WebKitWebContext* context, ShellState& state);

}  // namespace keyvane::platform::gtk_webkit
