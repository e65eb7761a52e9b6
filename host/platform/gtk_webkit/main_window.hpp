#pragma once

#include <gtk/gtk.h>

#include "platform/window_shell.hpp"

namespace keyvane::platform::gtk_webkit {

// The top-level window with the configured title, size, minimum size and icon; shown by the
// caller once its content is in place.
GtkWindow* create_main_window(const WindowSettings& settings, std::string_view icon_png);

}  // namespace keyvane::platform::gtk_webkit
