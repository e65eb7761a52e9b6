#pragma once

#include <filesystem>
#include <functional>
#include <memory>

#include "platform/window_shell.hpp"

struct ICoreWebView2EnvironmentOptions;
struct ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler;

namespace keyvane::platform::webview2 {

// CreateCoreWebView2EnvironmentWithOptions as the loader exports it: the shell's one way to
// the WebView2 runtime, so tests can hand it a stand-in.
using CreateEnvironment =
    std::function<long(const wchar_t* browser_folder, const wchar_t* user_data_folder,
                       ICoreWebView2EnvironmentOptions* options,
                       ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler)>;

// The environment is created with the shell's own options (the keyvane scheme registered).
struct WebView2Start {
  CreateEnvironment create_environment;
  // Where the web view keeps its profile (local storage); empty leaves it to the runtime.
  std::filesystem::path user_data_folder;
};

// A Win32 window whose client area is a WebView2 controller; the page is served from the
// asset table under keyvane://localhost. Runs on a single-threaded COM apartment on the
// thread that calls run(). The environment is asked for before the window is made, so a
// missing runtime fails run() without a window ever showing.
std::unique_ptr<WindowShell> make_webview2_window_shell(WebView2Start start);

}  // namespace keyvane::platform::webview2
