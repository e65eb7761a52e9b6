#pragma once

#include <string>
#include <string_view>

namespace keyvane::platform::windows {

// Windows speaks UTF-16; everything else in the host speaks UTF-8. Text crosses over here,
// at the boundary, and nowhere else. Invalid sequences become U+FFFD rather than failing.
std::wstring to_wide(std::string_view utf8);
std::string to_utf8(std::wstring_view wide);

// The system's own description of a Win32 error code (FormatMessageW), without the line
// break it ends with; "error <code>" when the system has none.
std::string system_message(unsigned long code);

}  // namespace keyvane::platform::windows
