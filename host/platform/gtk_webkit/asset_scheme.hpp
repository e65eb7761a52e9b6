#pragma once

#include <webkit2/webkit2.h>

#include "platform/gtk_webkit/shell_state.hpp"

namespace keyvane::platform::gtk_webkit {

// Serves keyvane://localhost/... from the asset table. The scheme counts as secure (like
// https) and may be fetched with CORS, which ES modules and fonts require.
void register_asset_scheme(WebKitWebContext* context, ShellState& state);

}  // namespace keyvane::platform::gtk_webkit
