// The user's folders as the shell knows them (a redirected Documents folder included).

#include <windows.h>
// After windows.h.
#include <knownfolders.h>
#include <shlobj.h>

#include <optional>

#include "platform/profile_folder.hpp"
#include "platform/user_folders.hpp"

namespace keyvane::platform {
namespace {

std::optional<std::filesystem::path> known_folder(REFKNOWNFOLDERID id) {
  wchar_t* found = nullptr;
  const HRESULT result = ::SHGetKnownFolderPath(id, 0, nullptr, &found);
  std::optional<std::filesystem::path> folder;
  if (SUCCEEDED(result) && found != nullptr && *found != L'\0') {
    folder = std::filesystem::path(found);
  }
  ::CoTaskMemFree(found);
  return folder;
}

}  // namespace

// Local, not roaming: the web view's profile is large and tied to this machine.
std::filesystem::path profile_folder(std::string_view application_id) {
  const auto local = known_folder(FOLDERID_LocalAppData);
  const std::filesystem::path base =
      local ? *local : known_folder(FOLDERID_Profile).value_or(".") / "AppData" / "Local";
  return base / std::filesystem::path(std::u8string(application_id.begin(), application_id.end()));
}

std::filesystem::path documents_folder() {
  if (auto documents = known_folder(FOLDERID_Documents)) {
    return *documents;
  }
  return known_folder(FOLDERID_Profile).value_or(".");
}

}  // namespace keyvane::platform
