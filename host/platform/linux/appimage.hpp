#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

// The pieces of updating an AppImage in place, apart so they can be tested one by one.
namespace keyvane::platform::appimage {

// The AppImage this program runs from, as its runtime names it in APPIMAGE: an absolute path
// to a regular file. `value` is the variable's value, null when it is not set.
std::expected<std::string, std::string> running_appimage(const char* value);

// Writes `bytes` to a new file beside `path`, makes it executable, flushes it and renames it
// over `path`: whoever opens `path` sees the old file or the whole new one, never a part. On
// failure `path` is untouched and the new file removed.
std::expected<void, std::string> replace_atomically(const std::string& path,
                                                    std::string_view bytes);

// Starts `program` with `arguments` in a session of its own, without waiting for it.
std::expected<void, std::string> start_detached(const std::string& program,
                                                const std::vector<std::string>& arguments);

}  // namespace keyvane::platform::appimage
