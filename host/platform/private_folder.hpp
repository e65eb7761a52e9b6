#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace keyvane::platform {

// A new folder in the system's temporary folder that only this user can enter, with an
// unpredictable name: nobody can have planted files or links in it beforehand.
class PrivateFolder {
 public:
  // "<prefix>-XXXXXX" with random letters in place of the X.
  static std::expected<PrivateFolder, std::string> create(std::string_view prefix);

  PrivateFolder(PrivateFolder&& other) noexcept;
  PrivateFolder& operator=(PrivateFolder&&) = delete;
  ~PrivateFolder() = default;

  const std::string& path() const { return path_; }

  // `relative` names must be free of "..", absolute parts and links (the zip reader checks).
  // A new sub-folder, owner-only.
  std::expected<void, std::string> make_folder(std::string_view relative) const;
  // A new file (never an existing one, never through a link), owner-only; `executable`
  // adds the owner's execute bit.
  std::expected<void, std::string> write_file(std::string_view relative, std::string_view bytes,
                                              bool executable = false) const;
  // Deletes the folder and everything in it.
  void remove() const;

 private:
  explicit PrivateFolder(std::string path) : path_(std::move(path)) {}
  std::string path_;
};

// Makes `folder` and whatever is missing above it with mode 0700, so no other user can enter
// it, open it or hold a lock on it. An existing folder of this user's that others may enter
// is closed to them (the user's own access stays as it is); a folder that belongs to someone
// else is left alone (the caller finds out what that means for it).
std::expected<void, std::string> make_owner_only_folders(const std::filesystem::path& folder);

}  // namespace keyvane::platform
