#pragma once

#include "platform/window_shell.hpp"

namespace keyvane {

// The window, the document and the application's identity as configured at build time; the
// caller adds the registry, the opener and the injected scripts.
platform::ShellSetup configured_shell_setup();

}  // namespace keyvane
