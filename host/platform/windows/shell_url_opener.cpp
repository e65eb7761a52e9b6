// Windows URL opener: the shell opens a URL with the user's default program. A file is shown
// selected in its Explorer window, or, where that fails, its folder is opened.

#include <windows.h>
// After windows.h.
#include <objbase.h>
#include <shellapi.h>
#include <shlobj.h>

#include <filesystem>
#include <memory>
#include <system_error>
#include <thread>

#include "platform/url_opener.hpp"
#include "platform/windows/windows_text.hpp"

namespace keyvane::platform {
namespace {

// The shell may hand the work to extensions that need COM on the calling thread.
class ComApartment {
 public:
  ComApartment()
      : result_(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE)) {}
  ~ComApartment() {
    // A thread already in another apartment keeps it; only a successful call is undone.
    if (SUCCEEDED(result_)) {
      ::CoUninitialize();
    }
  }
  ComApartment(const ComApartment&) = delete;
  ComApartment& operator=(const ComApartment&) = delete;

 private:
  HRESULT result_;
};

std::expected<void, std::string> shell_open(const std::wstring& target) {
  const ComApartment com;
  ::SetLastError(ERROR_SUCCESS);
  const auto result = reinterpret_cast<INT_PTR>(
      ::ShellExecuteW(nullptr, L"open", target.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
  if (result > 32) {
    return {};
  }
  // The shell sets the thread's error code; its own return value is the older form of it.
  DWORD error = ::GetLastError();
  if (error == ERROR_SUCCESS) {
    error = result == SE_ERR_NOASSOC ? ERROR_NO_ASSOCIATION : static_cast<DWORD>(result);
  }
  return std::unexpected(windows::system_message(error));
}

// Explorer with the file selected; its folder opened when that cannot be done.
std::expected<void, std::string> show_selected(const std::wstring& path) {
  const ComApartment com;
  PIDLIST_ABSOLUTE item = nullptr;
  HRESULT result = ::SHParseDisplayName(path.c_str(), nullptr, &item, 0, nullptr);
  if (SUCCEEDED(result)) {
    result = ::SHOpenFolderAndSelectItems(item, 0, nullptr, 0);
    ::CoTaskMemFree(item);
  }
  if (SUCCEEDED(result)) {
    return {};
  }
  return shell_open(std::filesystem::path(path).parent_path().wstring());
}

class ShellUrlOpener final : public UrlOpener {
 public:
  std::expected<void, std::string> open(std::string_view url) override {
    return shell_open(windows::to_wide(url));
  }

  // Explorer may take its time to answer: the caller never waits for it. `done` is called on
  // this thread of its own; the bridge's replies may be given from any thread.
  void reveal(const std::string& path, RevealDone done) override {
    auto shared_done = std::make_shared<RevealDone>(std::move(done));
    try {
      std::thread([path = windows::to_wide(path), shared_done] {
        (*shared_done)(show_selected(path));
      }).detach();
    } catch (const std::system_error& error) {
      (*shared_done)(std::unexpected(std::string(error.what())));
    }
  }
};

}  // namespace

std::unique_ptr<UrlOpener> make_url_opener() {
  return std::make_unique<ShellUrlOpener>();
}

}  // namespace keyvane::platform
