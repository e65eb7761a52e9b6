/*
 * Loads the WebView2 loader library, finds its two entry points and asks it which runtime is
 * installed. Failures come back as text that can be shown, and a missing runtime gets the same
 * sentence from the version query and from a failed creation.
 */
#include "platform/webview2/environment_factory.hpp"

#include <cstdio>
#include <utility>
#include <vector>

#include "platform/windows/windows_text.hpp"

namespace keyvane::platform::webview2 {

namespace {

std::filesystem::path executable_folder() {
  std::vector<wchar_t> buffer(MAX_PATH);
  for (;;) {
    // A path that does not fit is cut and the full buffer size returned, so only a smaller length
    // means it fitted. A path of 300 characters returns 260 at first, then 300 in the buffer of
    // 520.
    const DWORD length =
        GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length < buffer.size()) {
      return std::filesystem::path(std::wstring(buffer.data(), length)).parent_path();
    }
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace

std::expected<EnvironmentFactory, std::string> load_environment_factory(
    const std::filesystem::path& folder) {
  const std::filesystem::path file = folder / kLoaderFileName;
  HMODULE module = LoadLibraryW(file.c_str());
  if (module == nullptr) {
    // Read at once, since building the message makes calls that may overwrite it.
    const DWORD error = GetLastError();
    return std::unexpected("the WebView2 loader could not be loaded from " +
                           windows::to_utf8(file.native()) + ": " + windows::system_message(error));
  }
  EnvironmentFactory factory;
  // The module is owned from here on: the early return below unloads it, and copies of the factory
  // keep it loaded while their function pointers are in use.
  factory.loader.reset(module, FreeLibrary);
  // GetProcAddress answers with a generic function pointer; the loader exports both functions
  // with exactly the SDK's signatures.
  factory.create = reinterpret_cast<CreateEnvironmentFunction>(
      reinterpret_cast<void*>(GetProcAddress(module, kCreateEnvironmentName)));
  factory.available_version = reinterpret_cast<AvailableVersionFunction>(
      reinterpret_cast<void*>(GetProcAddress(module, kAvailableVersionName)));
  for (const auto& [found, name] :
       {std::pair{factory.create != nullptr, kCreateEnvironmentName},
        std::pair{factory.available_version != nullptr, kAvailableVersionName}}) {
    if (!found) {
      return std::unexpected(windows::to_utf8(file.native()) + " has no entry point " + name);
    }
  }
  return factory;
}

std::expected<std::string, std::string> installed_runtime_version(
    const EnvironmentFactory& factory) {
  LPWSTR version = nullptr;
  // The null folder asks for the runtime installed on the system.
  const HRESULT asked = factory.available_version(nullptr, &version);
  // Older loaders answer S_OK with no version when nothing is installed.
  if (SUCCEEDED(asked) && version == nullptr) {
    return std::unexpected(environment_failure_text(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)));
  }
  if (FAILED(asked)) {
    CoTaskMemFree(version);
    return std::unexpected(environment_failure_text(asked));
  }
  std::string text = windows::to_utf8(version);
  CoTaskMemFree(version);
  return text;
}

std::expected<EnvironmentFactory, std::string> load_environment_factory() {
  return load_environment_factory(executable_folder());
}

std::string environment_failure_text(HRESULT result) {
  if (result == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)) {
    return "the WebView2 runtime is not installed";
  }
  // Two characters of prefix, eight digits and the terminator take 11 of the 16.
  char code[16];
  std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(result));
  return "the WebView2 environment could not be created: " +
         windows::system_message(static_cast<unsigned long>(result)) + " (" + code + ")";
}

}  // namespace keyvane::platform::webview2
