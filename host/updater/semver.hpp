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

// Why a text is not a version; the updater words it. `part` names what was being read
// ("major version number", "pre-release", ...).
struct VersionFailure {
  enum class Kind {
    kEmpty,
    kEndWhileParsing,        // the text ends where `part` should be
    kEndAfter,               // the text ends after `part`
    kCharacterWhileParsing,  // `character` where `part` should be
    kCharacterAfter,         // `character` after `part`
    kCharacterIn,            // `character` inside `part`
    kLeadingZero,            // in the number `part`
    kLeadingZeroInIdentifier,
    kTooLarge,  // `part` does not fit 64 bits
    kEmptyIdentifier,
  };
  Kind kind = Kind::kEmpty;
  std::string part{};
  char character = 0;

  bool operator==(const VersionFailure&) const = default;
};

// Reads a version in normal form. Leading "v" characters are dropped first, so "v1.2.3" is
// 1.2.3. Numbers have no leading zeros and fit 64 bits; identifiers are ASCII letters, digits
// and '-', none empty; numeric pre-release identifiers have no leading zeros either.
std::expected<Version, VersionFailure> parse_version(std::string_view text);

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
