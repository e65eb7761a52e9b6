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
using EnvironmentFactory =
    std::function<long(const wchar_t* browser_folder, const wchar_t* user_data_folder,
                       ICoreWebView2EnvironmentOptions* options,
                       ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler)>;

struct WebView2Start {
  EnvironmentFactory create_environment;
  // Where the web view keeps its profile (local storage); empty leaves it to the runtime.
  std::filesystem::path user_data_folder;
  // Handed to the factory as they are (the scheme registration lives there); may be null.
  ICoreWebView2EnvironmentOptions* options = nullptr;
};

// A Win32 window whose client area is a WebView2 controller; the page is served from the
// asset table under keyvane://localhost. Runs on a single-threaded COM apartment on the
// thread that calls run().
std::unique_ptr<WindowShell> make_webview2_window_shell(WebView2Start start);

}  // namespace keyvane::platform::webview2
