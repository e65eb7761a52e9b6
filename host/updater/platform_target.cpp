#include "updater/platform_target.hpp"

#include "text/joined.hpp"

namespace keyvane::updater {
namespace {

#if defined(_WIN32)
constexpr std::string_view kOperatingSystem = "windows";
constexpr std::string_view kInstallerKind = "nsis";
#elif defined(__linux__)
constexpr std::string_view kOperatingSystem = "linux";
constexpr std::string_view kInstallerKind = "appimage";
#else
#error "no update target for this operating system"
#endif

#if defined(__x86_64__) || defined(_M_X64)
constexpr std::string_view kArchitecture = "x86_64";
#elif defined(__aarch64__) || defined(_M_ARM64)
constexpr std::string_view kArchitecture = "aarch64";
#else
#error "no update target for this architecture"
#endif

constexpr std::string_view kHyphen = "-";

using WithInstaller =
    text::Joined<kOperatingSystem, kHyphen, kArchitecture, kHyphen, kInstallerKind>;
using WithoutInstaller = text::Joined<kOperatingSystem, kHyphen, kArchitecture>;

}  // namespace

std::array<std::string_view, 2> platform_keys() {
  return {WithInstaller::kValue, WithoutInstaller::kValue};
}

}  // namespace keyvane::updater
