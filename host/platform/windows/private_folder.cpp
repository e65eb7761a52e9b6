// Private folders on Windows: each folder and file is created with a protected DACL that grants
// the current user alone full control, so nothing is inherited from the temporary folder and
// nobody else can open it; names are random, and nothing is created through a reparse point.

#include "platform/private_folder.hpp"

#include <windows.h>
// After windows.h.
#include <aclapi.h>
#include <bcrypt.h>

#include <array>
#include <memory>
#include <vector>

#include "platform/windows/owner_only_security.hpp"
#include "platform/windows/windows_text.hpp"

namespace keyvane::platform {
namespace {

using windows::OwnerOnlySecurity;
using windows::system_message;
using windows::to_utf8;
using windows::to_wide;

std::string system_error(std::string_view what, std::wstring_view path, DWORD code) {
  return std::string(what) + " " + to_utf8(path) + ": " + system_message(code);
}

std::expected<std::wstring, std::string> random_suffix() {
  static constexpr char kLetters[] =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::array<unsigned char, 12> bytes{};
  if (const NTSTATUS status =
          BCryptGenRandom(nullptr, bytes.data(), bytes.size(), BCRYPT_USE_SYSTEM_PREFERRED_RNG);
      status < 0) {
    return std::unexpected("no random numbers: status " + std::to_string(status));
  }
  std::wstring suffix;
  for (unsigned char byte : bytes) {
    suffix += static_cast<wchar_t>(kLetters[byte % (sizeof(kLetters) - 1)]);
  }
  return suffix;
}

// '/' and '\\' both separate; the zip reader has already refused "..", drives and links.
std::wstring join(std::wstring_view folder, std::string_view relative) {
  std::wstring path(folder);
  for (wchar_t c : to_wide(relative)) {
    path += c == L'/' ? L'\\' : c;
  }
  return path.insert(folder.size(), L"\\");
}

// Every folder between the private folder and `path` is a real folder, not a junction or a
// link someone put there to lead the write elsewhere.
std::expected<void, std::string> no_reparse_point_below(std::wstring_view root,
                                                        std::wstring_view path) {
  for (std::size_t at = path.find(L'\\', root.size() + 1); at != std::wstring_view::npos;
       at = path.find(L'\\', at + 1)) {
    const std::wstring part(path.substr(0, at));
    const DWORD attributes = GetFileAttributesW(part.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
      return std::unexpected(system_error("cannot read", part, GetLastError()));
    }
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ||
        (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
      return std::unexpected(to_utf8(part) + " is not a folder");
    }
  }
  return {};
}

struct HandleCloser {
  void operator()(HANDLE handle) const { CloseHandle(handle); }
};
using UniqueHandle = std::unique_ptr<void, HandleCloser>;

}  // namespace

std::expected<PrivateFolder, std::string> PrivateFolder::create(std::string_view prefix) {
  std::array<wchar_t, MAX_PATH + 1> temp{};
  const DWORD length = GetTempPathW(static_cast<DWORD>(temp.size()), temp.data());
  if (length == 0 || length > temp.size()) {
    return std::unexpected("no temporary folder: " + system_message(GetLastError()));
  }
  std::wstring base(temp.data(), length);
  while (!base.empty() && (base.back() == L'\\' || base.back() == L'/')) {
    base.pop_back();
  }
  auto security = OwnerOnlySecurity::for_current_user();
  if (!security) {
    return std::unexpected(std::move(security.error()));
  }
  // A name already taken (by chance or planted) is skipped: CreateDirectoryW makes the folder
  // or fails, it never opens an existing one.
  DWORD error = ERROR_ALREADY_EXISTS;
  std::wstring path;
  for (int attempt = 0; attempt < 16 && error == ERROR_ALREADY_EXISTS; ++attempt) {
    auto suffix = random_suffix();
    if (!suffix) {
      return std::unexpected(std::move(suffix.error()));
    }
    path = base + L"\\" + to_wide(prefix) + L"-" + *suffix;
    error = CreateDirectoryW(path.c_str(), security->attributes()) ? ERROR_SUCCESS : GetLastError();
  }
  if (error != ERROR_SUCCESS) {
    return std::unexpected(system_error("cannot create the folder", path, error));
  }
  return PrivateFolder(to_utf8(path));
}

PrivateFolder::PrivateFolder(PrivateFolder&& other) noexcept : path_(std::move(other.path_)) {}

std::expected<void, std::string> PrivateFolder::make_folder(std::string_view relative) const {
  const std::wstring root = to_wide(path_);
  const std::wstring path = join(root, relative);
  if (auto safe = no_reparse_point_below(root, path); !safe) {
    return safe;
  }
  auto security = OwnerOnlySecurity::for_current_user();
  if (!security) {
    return std::unexpected(std::move(security.error()));
  }
  if (!CreateDirectoryW(path.c_str(), security->attributes())) {
    return std::unexpected(system_error("cannot create the folder", path, GetLastError()));
  }
  return {};
}

std::expected<void, std::string> PrivateFolder::write_file(std::string_view relative,
                                                           std::string_view bytes,
                                                           bool /*executable*/) const {
  const std::wstring root = to_wide(path_);
  const std::wstring path = join(root, relative);
  if (auto safe = no_reparse_point_below(root, path); !safe) {
    return safe;
  }
  auto security = OwnerOnlySecurity::for_current_user();
  if (!security) {
    return std::unexpected(std::move(security.error()));
  }
  // CREATE_NEW: a new file or nothing; FILE_FLAG_OPEN_REPARSE_POINT: a link in its place is
  // an existing name, never followed.
  UniqueHandle file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, security->attributes(), CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (file.get() == INVALID_HANDLE_VALUE) {
    file.release();
    return std::unexpected(system_error("cannot create the file", path, GetLastError()));
  }
  std::size_t written = 0;
  while (written < bytes.size()) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - written, 1 << 20));
    DWORD done = 0;
    if (!WriteFile(file.get(), bytes.data() + written, chunk, &done, nullptr)) {
      return std::unexpected(system_error("cannot write", path, GetLastError()));
    }
    written += done;
  }
  if (!CloseHandle(file.release())) {
    return std::unexpected(system_error("cannot write", path, GetLastError()));
  }
  return {};
}

std::expected<void, std::string> make_owner_only_folders(const std::filesystem::path& folder) {
  auto security = windows::OwnerOnlySecurity::for_current_user();
  if (!security) {
    return std::unexpected(std::move(security.error()));
  }
  const std::wstring target = folder.wstring();
  std::filesystem::path made;
  for (const auto& part : folder) {
    made /= part;
    // Created with its DACL: there is no moment in which another user could open it. Roots
    // and existing folders answer ERROR_ALREADY_EXISTS or ERROR_ACCESS_DENIED.
    if (!made.has_relative_path() || made.relative_path().empty()) {
      continue;
    }
    if (!CreateDirectoryW(made.wstring().c_str(), security->attributes())) {
      const DWORD error = GetLastError();
      if (error != ERROR_ALREADY_EXISTS && error != ERROR_ACCESS_DENIED) {
        return std::unexpected(system_error("cannot create the folder", made.wstring(), error));
      }
    }
  }
  const DWORD attributes = GetFileAttributesW(target.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    return std::unexpected(system_error("cannot read", target, GetLastError()));
  }
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 ||
      (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    return std::unexpected(to_utf8(target) + " is not a folder");
  }
  // A folder of this user's that others may enter is closed to them, keeping the user's own
  // entries; someone else's folder is left alone.
  return security->close_to_others(target);
}

void PrivateFolder::remove() const {
  std::error_code ignored;
  std::filesystem::remove_all(std::filesystem::path(to_wide(path_)), ignored);
}

}  // namespace keyvane::platform
