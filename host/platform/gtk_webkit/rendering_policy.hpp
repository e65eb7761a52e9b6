#pragma once

#include <webkit2/webkit2.h>

namespace keyvane::platform::gtk_webkit {

// Sets how the view renders: the built-in choice, or the one the environment asks for.
void apply_rendering_policy(WebKitWebView* view);

}  // namespace keyvane::platform::gtk_webkit
