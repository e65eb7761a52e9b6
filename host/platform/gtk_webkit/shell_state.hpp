#pragma once

#include <webkit2/webkit2.h>

#include "platform/gtk_webkit/main_loop_queue.hpp"
#include "platform/window_shell.hpp"

namespace keyvane::platform::gtk_webkit {

// What the shell's signal handlers share; lives on run()'s stack for the whole event loop.
struct ShellState {
  const ShellSetup* setup = nullptr;
  WebKitWebView* view = nullptr;
  MainLoopQueue* main_loop = nullptr;
};

}  // namespace keyvane::platform::gtk_webkit
