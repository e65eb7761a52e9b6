// Windows gives main() its arguments in the ANSI code page, which cannot hold every name a
// user may pass; the UTF-16 command line can, so they are read from there.

#include "platform/program_arguments.hpp"

#include <windows.h>
// After windows.h.
#include <shellapi.h>

#include "platform/windows/windows_text.hpp"

namespace keyvane::platform {

std::vector<std::string> program_arguments(int argc, char** argv) {
  int count = 0;
  wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  if (wide == nullptr) {
    return {argv, argv + argc};
  }
  std::vector<std::string> arguments;
  arguments.reserve(static_cast<std::size_t>(count));
  for (int index = 0; index < count; ++index) {
    arguments.push_back(windows::to_utf8(wide[index]));
  }
  ::LocalFree(wide);
  return arguments;
}

}  // namespace keyvane::platform
