#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The pieces of updating an AppImage in place, apart so they can be tested one by one.
namespace keyvane::platform::appimage {

// What the AppImage runtime tells a program it starts, and which program this is.
struct Launch {
  const char* appimage = nullptr;  // APPIMAGE: the file the runtime mounted; null when unset
  const char* appdir = nullptr;    // APPDIR: where it is mounted; null when unset
  std::string executable;          // the running program's own file, links resolved
};

// The environment and /proc/self/exe of this process.
Launch this_launch();

// The AppImage this very process runs from, links resolved: APPIMAGE names a regular file and
// the running program lies inside APPDIR. Both variables are inherited by whatever an AppImage
// starts, so APPIMAGE alone may name another program's file; without APPDIR around this
// process the installation is not an AppImage of ours (nothing), and it is left to its package
// manager.
std::optional<std::string> running_appimage(const Launch& launch);

// Whether a file can be put beside `path` (and so renamed over it): the reason when not.
std::expected<void, std::string> can_replace(const std::string& path);

// Writes `bytes` to a new file beside `path`, makes it executable, flushes it and renames it
// over `path`: whoever opens `path` sees the old file or the whole new one, never a part. On
// failure `path` is untouched and the new file removed.
std::expected<void, std::string> replace_atomically(const std::string& path,
                                                    std::string_view bytes);

// Starts `program` with `arguments` in a session of its own, without waiting for it.
std::expected<void, std::string> start_detached(const std::string& program,
                                                const std::vector<std::string>& arguments);

}  // namespace keyvane::platform::appimage
