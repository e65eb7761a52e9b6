#pragma once

#include <compare>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace keyvane::updater {

// A semantic version: MAJOR.MINOR.PATCH[-PRE.RELEASE][+BUILD.METADATA].
struct Version {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::vector<std::string> pre_release;
  std::vector<std::string> build;

  bool operator==(const Version&) const = default;
};

// Reads a version in normal form. Leading "v" characters are dropped first, so "v1.2.3" is
// 1.2.3. Numbers have no leading zeros and fit 64 bits; identifiers are ASCII letters, digits
// and '-', none empty; numeric pre-release identifiers have no leading zeros either.
std::expected<Version, std::string> parse_version(std::string_view text);

// The normal form, without any "v".
std::string to_string(const Version& version);

// Precedence: major, minor and patch numerically, then the pre-release (a version with one
// ranks below the same version without); among versions of equal precedence the build
// metadata decides, identifier by identifier, so the order is total and agrees with ==.
std::strong_ordering compare_versions(const Version& a, const Version& b);

inline std::strong_ordering operator<=>(const Version& a, const Version& b) {
  return compare_versions(a, b);
}

}  // namespace keyvane::updater
