#pragma once

#include <webkit2/webkit2.h>

#include "platform/gtk_webkit/shell_state.hpp"

namespace keyvane::platform::gtk_webkit {

// Keeps every frame of the view on the application's origin: other navigations and
// new-window requests are refused; those to http, https, mailto and tel that the user asked
// for (a click, a key) go to the URL opener instead.
void install_navigation_policy(WebKitWebView* view, ShellState& state);

}  // namespace keyvane::platform::gtk_webkit
