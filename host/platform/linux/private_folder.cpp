// Private folders on POSIX: mkdtemp makes the folder with an unpredictable name and mode 0700
// in one step, so nothing can be waiting there.

#include "platform/private_folder.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "platform/linux/unique_fd.hpp"

namespace keyvane::platform {
namespace {

std::string system_error(std::string_view what, const std::string& path) {
  return std::string(what) + " " + path + ": " + std::strerror(errno);
}

}  // namespace

std::expected<PrivateFolder, std::string> PrivateFolder::create(std::string_view prefix) {
  std::error_code error;
  const std::filesystem::path base = std::filesystem::temp_directory_path(error);
  if (error) {
    return std::unexpected(error.message());
  }
  std::string name = (base / std::string(prefix)).string() + "-XXXXXX";
  if (mkdtemp(name.data()) == nullptr) {
    return std::unexpected(system_error("cannot create the folder", name));
  }
  return PrivateFolder(std::move(name));
}

PrivateFolder::PrivateFolder(PrivateFolder&& other) noexcept : path_(std::move(other.path_)) {}

std::expected<void, std::string> PrivateFolder::make_folder(std::string_view relative) const {
  const std::string path = path_ + "/" + std::string(relative);
  if (mkdir(path.c_str(), 0700) != 0) {
    return std::unexpected(system_error("cannot create the folder", path));
  }
  return {};
}

std::expected<void, std::string> PrivateFolder::write_file(std::string_view relative,
                                                           std::string_view bytes,
                                                           bool executable) const {
  const std::string path = path_ + "/" + std::string(relative);
  // O_EXCL | O_NOFOLLOW: a new file of ours, never one that exists, never through a link.
  UniqueFd fd(open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                   executable ? 0700 : 0600));
  if (!fd) {
    return std::unexpected(system_error("cannot create the file", path));
  }
  std::size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t n = ::write(fd.get(), bytes.data() + written, bytes.size() - written);
    if (n < 0) {
      if (errno == EINTR) {
        continue;
      }
      return std::unexpected(system_error("cannot write", path));
    }
    written += static_cast<std::size_t>(n);
  }
  if (fd.close() != 0) {
    return std::unexpected(system_error("cannot write", path));
  }
  return {};
}

std::expected<void, std::string> make_owner_only_folders(const std::filesystem::path& folder) {
  std::filesystem::path made;
  for (const auto& part : folder) {
    made /= part;
    // mkdir sets the mode at once: there is no moment in which another user could open it.
    if (mkdir(made.c_str(), 0700) != 0 && errno != EEXIST) {
      return std::unexpected(system_error("cannot create the folder", made.string()));
    }
  }
  struct stat info {};
  if (stat(folder.c_str(), &info) != 0) {
    return std::unexpected(system_error("cannot read", folder.string()));
  }
  if (!S_ISDIR(info.st_mode)) {
    return std::unexpected(folder.string() + " is not a folder");
  }
  // Only others' access is taken away: a folder its user made read-only stays so.
  if (info.st_uid == geteuid() && (info.st_mode & 077) != 0 &&
      chmod(folder.c_str(), info.st_mode & 0700) != 0) {
    return std::unexpected(system_error("cannot close to other users", folder.string()));
  }
  return {};
}

void PrivateFolder::remove() const {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

}  // namespace keyvane::platform
