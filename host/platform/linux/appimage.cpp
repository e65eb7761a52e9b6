/*
 * Finds the AppImage file this process runs from, swaps it for new bytes and starts the result.
 * The launch facts are first narrowed to one resolved path or to nothing, and replacing then works
 * on that path's folder and file name. The probe for writability creates the same kind of
 * temporary file as the replacement does, so it meets the same permission errors beforehand. No
 * state is kept between calls.
 */
#include "platform/linux/appimage.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>

#include "platform/linux/detached_process.hpp"
#include "platform/linux/unique_fd.hpp"

namespace keyvane::platform::appimage {
namespace {

std::string system_error(std::string_view what, const std::string& path, int error = errno) {
  return std::string(what) + " " + path + ": " + std::strerror(error);
}

// "/opt/app" gives "/opt". For "/app" the slash is at 0 and the cut would be empty, so the root is
// named outright. The path must contain a slash.
std::string folder_of(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string file_name_of(const std::string& path) {
  return path.substr(path.find_last_of('/') + 1);
}

// The path with every link and every "." and ".." resolved; nothing when it does not exist.
std::optional<std::string> resolved(const std::string& path) {
  std::unique_ptr<char, decltype(&std::free)> real(realpath(path.c_str(), nullptr), &std::free);
  if (!real) {
    return std::nullopt;
  }
  return std::string(real.get());
}

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) {
        continue;
      }
      return false;
    }
    // write may take fewer bytes than asked, so the loop goes on with the rest.
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace

Launch this_launch() {
  std::error_code error;
  auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
  return {.appimage = std::getenv("APPIMAGE"),
          .appdir = std::getenv("APPDIR"),
          .executable = error ? std::string() : executable.string()};
}

std::optional<std::string> running_appimage(const Launch& launch) {
  const auto not_ours = [] { return std::nullopt; };
  if (launch.appimage == nullptr || launch.appimage[0] != '/' || launch.appdir == nullptr ||
      launch.appdir[0] != '/' || launch.executable.empty()) {
    return not_ours();
  }
  const auto appdir = resolved(launch.appdir);
  const auto executable = resolved(launch.executable);
  // The added slash keeps a sibling out: "/tmp/ab/run" starts with "/tmp/a" but not with
  // "/tmp/a/".
  if (!appdir || *appdir == "/" || !executable || !executable->starts_with(*appdir + "/")) {
    return not_ours();
  }
  // A link to the AppImage is followed: the file it names is the one to replace.
  auto image = resolved(launch.appimage);
  struct stat info {};
  if (!image || stat(image->c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
    return not_ours();
  }
  return *image;
}

std::expected<void, std::string> can_replace(const std::string& path) {
  std::string probe = folder_of(path) + "/." + file_name_of(path) + ".update-XXXXXX";
  // mkostemp fills in the X's in place, so the string afterwards holds the real name that unlink
  // needs.
  const UniqueFd fd(mkostemp(probe.data(), O_CLOEXEC));
  if (!fd) {
    return std::unexpected(system_error("cannot write beside", path));
  }
  unlink(probe.c_str());
  return {};
}

std::expected<void, std::string> replace_atomically(const std::string& path,
                                                    std::string_view bytes) {
  const std::string folder = folder_of(path);
  // Hidden and unpredictable, in the same folder so the rename stays on one file system.
  std::string temporary = folder + "/." + file_name_of(path) + ".update-XXXXXX";
  UniqueFd fd(mkostemp(temporary.data(), O_CLOEXEC));
  if (!fd) {
    return std::unexpected(system_error("cannot write beside", path));
  }
  // The caller passes errno in, because closing and unlinking may change it before the message is
  // built.
  const auto fail = [&](std::string_view what, int error) {
    fd.reset();
    unlink(temporary.c_str());
    return std::unexpected(system_error(what, temporary, error));
  };
  if (!write_all(fd.get(), bytes)) {
    return fail("cannot write", errno);
  }
  // mkostemp creates the file with mode 0600, and the rename carries the new file's mode over to
  // the path.
  if (fchmod(fd.get(), 0755) != 0) {
    return fail("cannot make executable", errno);
  }
  // The data must be on disk before the rename, or a crash could leave the final name on an
  // incomplete file.
  if (fsync(fd.get()) != 0) {
    return fail("cannot write", errno);
  }
  // Closed by hand because close can still report a write error, and because Linux refuses to
  // execute a file that is open for writing.
  if (fd.close() != 0) {
    const int error = errno;
    unlink(temporary.c_str());
    return std::unexpected(system_error("cannot write", temporary, error));
  }
  if (rename(temporary.c_str(), path.c_str()) != 0) {
    const int error = errno;
    unlink(temporary.c_str());
    return std::unexpected(system_error("cannot replace", path, error));
  }
  // The rename itself reaches the disk with the folder.
  if (const UniqueFd folder_fd(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
      folder_fd) {
    // The result is ignored: the path already names the new file, so a failure reported here would
    // wrongly mean it was untouched.
    fsync(folder_fd.get());
  }
  return {};
}

std::expected<void, std::string> start_detached(const std::string& program,
                                                const std::vector<std::string>& arguments) {
  std::vector<std::string> argv{program};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  if (auto started = spawn_detached(argv, ProgramLookup::kPath); !started) {
    return std::unexpected(system_error("cannot start", program, started.error()));
  }
  return {};
}

}  // namespace keyvane::platform::appimage
