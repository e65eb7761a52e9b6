#pragma once

// The shell's one dependency on the WebView2 runtime: the loader's function that creates the
// environment. It is found at run time in WebView2Loader.dll beside the executable, so a
// missing loader or runtime is an error the shell reports, never a failure to start; the
// tests hand the shell a stand-in function instead.

#include <windows.h>
// windows.h first: the SDK's header builds on its COM types.
#include <WebView2.h>

#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <type_traits>

namespace keyvane::platform::webview2 {

// The loader's two functions, with the SDK's own declarations as their types.
using CreateEnvironmentFunction = decltype(&::CreateCoreWebView2EnvironmentWithOptions);
using AvailableVersionFunction = decltype(&::GetAvailableCoreWebView2BrowserVersionString);

inline constexpr wchar_t kLoaderFileName[] = L"WebView2Loader.dll";
inline constexpr char kCreateEnvironmentName[] = "CreateCoreWebView2EnvironmentWithOptions";
inline constexpr char kAvailableVersionName[] = "GetAvailableCoreWebView2BrowserVersionString";

// The functions, and the loader that holds them (empty for stand-in functions).
struct EnvironmentFactory {
  std::shared_ptr<std::remove_pointer_t<HMODULE>> loader;
  CreateEnvironmentFunction create = nullptr;
  AvailableVersionFunction available_version = nullptr;
};

// WebView2Loader.dll loaded by its full path in `folder` (never through the search path);
// the error names the file and the system's reason, or the missing entry point.
std::expected<EnvironmentFactory, std::string> load_environment_factory(
    const std::filesystem::path& folder);

// The same, from the folder of the running executable.
std::expected<EnvironmentFactory, std::string> load_environment_factory();

// The version of the runtime the loader would start, asked without starting it or touching
// any profile; the error says the runtime is missing when it is.
std::expected<std::string, std::string> installed_runtime_version(
    const EnvironmentFactory& factory);

// The text for a failed creation (the HRESULT the loader returns, or the one the completion
// handler receives): the runtime missing is said plainly.
std::string environment_failure_text(HRESULT result);

}  // namespace keyvane::platform::webview2
