/*
 * Recognises installers in two independent ways: by the leading bytes of their content, and by the
 * extension of their name. The content check ignores names, and the name checks never look at
 * content, so a caller wanting both must ask for both.
 */
#include "updater/installer_kind.hpp"

#include <algorithm>

namespace keyvane::updater {
namespace {

bool equal_ignoring_case(std::string_view a, std::string_view b) {
  // Folds ASCII letters only, whatever the locale: 'Z' is 90 and becomes 122, 'z'.
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
  return std::ranges::equal(a, b, [&](char x, char y) { return lower(x) == lower(y); });
}

}  // namespace

InstallerKind detect_installer(std::string_view bytes) {
  using namespace std::string_view_literals;
  if (bytes.starts_with("PK\x03\x04"sv) || bytes.starts_with("PK\x05\x06"sv) ||
      bytes.starts_with("PK\x07\x08"sv)) {
    return InstallerKind::kZip;
  }
  if (bytes.starts_with("MZ"sv)) {
    return InstallerKind::kNsis;
  }
  if (bytes.starts_with("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"sv)) {
    return InstallerKind::kMsi;
  }
  // The literal is split because "\x7FE" would read the E as another hexadecimal digit.
  if (bytes.starts_with("\x7F"
                        "ELF"sv)) {
    return InstallerKind::kElf;
  }
  return InstallerKind::kUnknown;
}

bool has_extension(std::string_view name, std::span<const std::string_view> extensions) {
  // Without a '/', npos + 1 wraps to 0 and the whole name is kept.
  const std::string_view file = name.substr(name.find_last_of('/') + 1);
  const std::size_t dot = file.find_last_of('.');
  // A leading dot marks a hidden name, not an extension, so ".zip" has none.
  if (dot == std::string_view::npos || dot == 0) {
    return false;
  }
  // Excludes the dot, so the wanted extensions must be given without one; "a.tar.gz" gives "gz".
  const std::string_view extension = file.substr(dot + 1);
  return std::ranges::any_of(
      extensions, [&](std::string_view wanted) { return equal_ignoring_case(extension, wanted); });
}

std::optional<std::string> first_with_extension(std::span<const std::string> names,
                                                std::span<const std::string_view> extensions) {
  // The order of the names decides, not that of the extensions.
  const auto found = std::ranges::find_if(
      names, [&](const std::string& name) { return has_extension(name, extensions); });
  if (found == names.end()) {
    return std::nullopt;
  }
  return *found;
}

}  // namespace keyvane::updater
