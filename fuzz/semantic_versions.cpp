// Semantic versions: a version read is its own normal form and reads back the same; leading
// "v" characters change nothing; the order is total (reflexive, antisymmetric, transitive,
// equal exactly when the versions are) and build metadata only breaks ties of precedence;
// every refusal is one of the parser's own texts.
//
// Input: up to three versions, one a line.

#include <compare>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "fuzz_check.hpp"
#include "updater/failure_texts.hpp"
#include "updater/semver.hpp"

namespace {

using keyvane::fuzz::require;
using namespace keyvane::updater;

constexpr std::string_view kNumbers[] = {"major version number", "minor version number",
                                         "patch version number"};

// "unexpected character 'x' <where>" or "unexpected character byte 255 <where>": the byte
// shown is one of the input's, printed as the parser prints it.
bool is_unexpected_character_text(std::string_view error, std::string_view input) {
  constexpr std::string_view kStart = "unexpected character ";
  if (!error.starts_with(kStart)) {
    return false;
  }
  error.remove_prefix(kStart.size());
  std::optional<unsigned char> byte;
  if (error.size() >= 4 && error[0] == '\'' && error[2] == '\'' && error[3] == ' ') {
    byte = static_cast<unsigned char>(error[1]);
    if (*byte < 0x20 || *byte >= 0x7f) {
      return false;
    }
    error.remove_prefix(4);
  } else if (error.starts_with("byte ")) {
    error.remove_prefix(5);
    const std::size_t space = error.find(' ');
    if (space == std::string_view::npos || space == 0 || space > 3) {
      return false;
    }
    unsigned value = 0;
    for (char digit : error.substr(0, space)) {
      if (digit < '0' || digit > '9') {
        return false;
      }
      value = value * 10 + static_cast<unsigned>(digit - '0');
    }
    if (value > 255 || (value >= 0x20 && value < 0x7f)) {
      return false;
    }
    byte = static_cast<unsigned char>(value);
    error.remove_prefix(space + 1);
  } else {
    return false;
  }
  if (input.find(static_cast<char>(*byte)) == std::string_view::npos) {
    return false;
  }
  for (std::string_view number : kNumbers) {
    if (error == "while parsing " + std::string(number) ||
        error == "after " + std::string(number)) {
      return true;
    }
  }
  return error == "in pre-release" || error == "in build metadata";
}

bool is_parser_text(std::string_view error, std::string_view input) {
  if (error == "empty string, expected a semver version" ||
      error == "empty identifier segment in pre-release" ||
      error == "empty identifier segment in build metadata" ||
      error == "invalid leading zero in pre-release identifier") {
    return true;
  }
  for (std::string_view number : kNumbers) {
    const std::string name(number);
    if (error == "unexpected end of input while parsing " + name ||
        error == "unexpected end of input after " + name ||
        error == "invalid leading zero in " + name ||
        error == "value of " + name + " exceeds 18446744073709551615") {
      return true;
    }
  }
  return is_unexpected_character_text(error, input);
}

std::strong_ordering reversed(std::strong_ordering order) {
  return 0 <=> order;
}

Version without_build(Version version) {
  version.build.clear();
  return version;
}

void check_one(std::string_view text, std::vector<Version>& read) {
  const auto version = parse_version(text);
  // Leading "v" characters are dropped before anything else is read.
  const auto with_v = parse_version("vv" + std::string(text));
  require(version.has_value() == with_v.has_value(), "a leading v changes nothing");
  if (!version) {
    require(with_v.error() == version.error(), "a leading v changes no refusal");
    require(is_parser_text(text_of(version.error()), text),
            "a refusal is one of the parser's texts");
    return;
  }
  require(*with_v == *version, "a leading v changes nothing");
  const std::string normal = to_string(*version);
  const std::string_view unprefixed =
      text.substr(std::min(text.find_first_not_of('v'), text.size()));
  require(normal == unprefixed, "a version read is written as it was given, without the v");
  const auto again = parse_version(normal);
  require(again.has_value() && *again == *version, "the normal form reads back the same");
  require(to_string(*again) == normal, "the normal form is written the same again");
  require(compare_versions(*version, *version) == 0, "a version equals itself");
  read.push_back(*version);
}

void check_pair(const Version& a, const Version& b) {
  const auto order = compare_versions(a, b);
  require(compare_versions(b, a) == reversed(order), "the order is antisymmetric");
  require((order == 0) == (a == b), "equal in order exactly when equal");
  require((order == 0) == (to_string(a) == to_string(b)),
          "equal in order exactly when written alike");
  const auto precedence = compare_versions(without_build(a), without_build(b));
  if (precedence != 0) {
    require(order == precedence, "build metadata only breaks ties");
  }
  if (a.major == b.major && a.minor == b.minor && a.patch == b.patch && !a.pre_release.empty() &&
      b.pre_release.empty()) {
    require(order < 0, "a pre-release ranks below its release");
  }
  // libc++ 16's std::array has no <=>; std::tuple has.
  const auto numbers = std::tie(a.major, a.minor, a.patch) <=> std::tie(b.major, b.minor, b.patch);
  if (numbers != 0) {
    require(order == numbers, "major, minor and patch decide first, numerically");
  }
}

void check_triple(const Version& a, const Version& b, const Version& c) {
  const auto ab = compare_versions(a, b);
  const auto bc = compare_versions(b, c);
  const auto ac = compare_versions(a, c);
  if (ab <= 0 && bc <= 0) {
    require(ac <= 0, "the order is transitive");
    if (ab < 0 || bc < 0) {
      require(ac < 0, "the strict order is transitive");
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::vector<Version> read;
  for (int line = 0; line < 3 && !input.empty(); ++line) {
    const std::size_t end = input.find('\n');
    check_one(input.substr(0, end), read);
    input.remove_prefix(end == std::string_view::npos ? input.size() : end + 1);
  }
  for (const Version& a : read) {
    for (const Version& b : read) {
      check_pair(a, b);
      for (const Version& c : read) {
        check_triple(a, b, c);
      }
    }
  }
  return 0;
}
