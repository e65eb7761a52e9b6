#pragma once

#include <string>
#include <string_view>

namespace keyvane::platform::windows {

// The program speaks UTF-8; the W functions take UTF-16. Invalid sequences become U+FFFD.
std::wstring to_wide(std::string_view text);
std::string to_utf8(std::wstring_view text);

// The system's description of a Win32 error code, in UTF-8, without the trailing line break.
std::string system_message(unsigned long code);

}  // namespace keyvane::platform::windows
