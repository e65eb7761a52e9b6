#include "updater/platform_target.hpp"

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

template <std::size_t N>
struct Key {
  char text[N]{};
  std::size_t size = 0;
  constexpr void append(std::string_view part) {
    for (char c : part) {
      text[size++] = c;
    }
  }
  constexpr std::string_view view() const { return {text, size}; }
};

constexpr auto kWithInstaller = [] {
  Key<64> key;
  key.append(kOperatingSystem);
  key.append("-");
  key.append(kArchitecture);
  key.append("-");
  key.append(kInstallerKind);
  return key;
}();

constexpr auto kWithoutInstaller = [] {
  Key<64> key;
  key.append(kOperatingSystem);
  key.append("-");
  key.append(kArchitecture);
  return key;
}();

}  // namespace

std::array<std::string_view, 2> platform_keys() {
  return {kWithInstaller.view(), kWithoutInstaller.view()};
}

}  // namespace keyvane::updater
