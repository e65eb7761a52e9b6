/*
 * Parses semantic versions, writes them out again and puts them in a total order. A cursor moves
 * once over the text, from the three numbers to the optional pre-release and build lists, and the
 * first failure ends parsing with its reason and, where one applies, the offending character.
 * Comparison works on the parsed parts and relies on what parsing guarantees, such as identifiers
 * that are never empty. Unlike plain precedence, the order also tells versions apart by their
 * build metadata.
 */
#include "updater/semver.hpp"

#include <algorithm>
#include <limits>

namespace keyvane::updater {
namespace {

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

bool is_identifier_char(char c) {
  return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

bool is_numeric(std::string_view identifier) {
  // An empty text is excluded explicitly, because all_of holds for an empty range.
  return !identifier.empty() && std::ranges::all_of(identifier, is_digit);
}

// Cuts the input as it is read, so every error can say where it stopped.
using Kind = VersionFailure::Kind;

std::unexpected<VersionFailure> failure(Kind kind, std::string_view part, char character = 0) {
  return std::unexpected(
      VersionFailure{.kind = kind, .part = std::string(part), .character = character});
}

class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  std::expected<std::uint64_t, VersionFailure> number(std::string_view what) {
    const std::size_t start = pos_;
    while (pos_ < text_.size() && is_digit(text_[pos_])) {
      ++pos_;
    }
    const std::string_view digits = text_.substr(start, pos_ - start);
    if (digits.empty()) {
      // Tells a text that stops too early, as in "1.2.", from one with a wrong character, as in
      // "1.x". The distinction also keeps unexpected() from reading past the end.
      return pos_ == text_.size() ? failure(Kind::kEndWhileParsing, what)
                                  : unexpected(Kind::kCharacterWhileParsing, what);
    }
    // A lone "0" is a valid number, while "01" is not.
    if (digits.size() > 1 && digits[0] == '0') {
      return failure(Kind::kLeadingZero, what);
    }
    std::uint64_t value = 0;
    for (char digit : digits) {
      const auto d = static_cast<std::uint64_t>(digit - '0');
      // Tests before multiplying, so nothing wraps. For the 64-bit maximum 18446744073709551615,
      // the value before the last digit equals the limit (max - 5) / 10 and passes; a last digit
      // of 6 lowers the limit by one and is refused.
      if (value > (std::numeric_limits<std::uint64_t>::max() - d) / 10) {
        return failure(Kind::kTooLarge, what);
      }
      value = value * 10 + d;
    }
    return value;
  }

  // `after` names the part already read, so the message can say what the missing character should
  // have followed.
  std::expected<void, VersionFailure> expect(char wanted, std::string_view after) {
    if (pos_ == text_.size()) {
      return failure(Kind::kEndAfter, after);
    }
    if (text_[pos_] != wanted) {
      return unexpected(Kind::kCharacterAfter, after);
    }
    ++pos_;
    return {};
  }

  // Dot-separated identifiers up to the end or up to `stop`.
  std::expected<std::vector<std::string>, VersionFailure> identifiers(std::string_view what,
                                                                      char stop,
                                                                      bool numbers_strict) {
    std::vector<std::string> parts;
    while (true) {
      const std::size_t start = pos_;
      while (pos_ < text_.size() && is_identifier_char(text_[pos_])) {
        ++pos_;
      }
      const std::string_view part = text_.substr(start, pos_ - start);
      // An empty part means two dots in a row, a dot at the end or nothing after the '-' or '+'.
      // Any other character that is not allowed is reported as itself.
      if (part.empty()) {
        if (pos_ < text_.size() && text_[pos_] != '.' && text_[pos_] != stop) {
          return unexpected(Kind::kCharacterIn, what);
        }
        return failure(Kind::kEmptyIdentifier, what);
      }
      // Only all-digit identifiers are concerned: with `numbers_strict`, "01" is refused, but "0"
      // and "01a" pass.
      if (numbers_strict && is_numeric(part) && part.size() > 1 && part[0] == '0') {
        return failure(Kind::kLeadingZeroInIdentifier, what);
      }
      parts.emplace_back(part);
      if (pos_ < text_.size() && text_[pos_] == '.') {
        ++pos_;
        continue;
      }
      // `stop` is left unread for the caller: in "alpha.1+5" the list ends as "alpha", "1" with
      // the cursor on '+', which parse_version then takes.
      if (pos_ == text_.size() || text_[pos_] == stop) {
        return parts;
      }
      return unexpected(Kind::kCharacterIn, what);
    }
  }

  bool at_end() const { return pos_ == text_.size(); }
  bool take(char c) {
    if (pos_ < text_.size() && text_[pos_] == c) {
      ++pos_;
      return true;
    }
    return false;
  }

  // The character where reading stopped.
  std::unexpected<VersionFailure> unexpected(Kind kind, std::string_view part) const {
    // Reads the current character, so the cursor must not be at the end; callers test for that
    // first.
    return failure(kind, part, text_[pos_]);
  }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
};

std::strong_ordering compare_identifier(std::string_view a, std::string_view b) {
  const bool a_numeric = is_numeric(a);
  const bool b_numeric = is_numeric(b);
  if (a_numeric && b_numeric) {
    // Numerically, without converting: strip leading zeros (build metadata may have them),
    // then the longer number is larger. Equal values fall back to the text, so "01" != "1".
    const auto a_digits = a.substr(std::min(a.find_first_not_of('0'), a.size()));
    // For an all-zero identifier the search finds nothing, and the minimum turns that into the
    // full size, leaving an empty view. Zero thus has length 0 and sorts below every other number.
    const auto b_digits = b.substr(std::min(b.find_first_not_of('0'), b.size()));
    // Without leading zeros more digits mean a larger number: "9" sorts before "10", which plain
    // text comparison would reverse. No conversion means no overflow, however long the identifier
    // is.
    if (auto by_length = a_digits.size() <=> b_digits.size(); by_length != 0) {
      return by_length;
    }
    if (auto by_value = a_digits <=> b_digits; by_value != 0) {
      return by_value;
    }
    // The values are equal here, so the sizes differ only by leading zeros: "1" comes before "01".
    return a.size() <=> b.size();
  }
  if (a_numeric != b_numeric) {
    // A numeric identifier ranks below one with letters or hyphens, so "1.0.0-1" comes before
    // "1.0.0-alpha".
    return a_numeric ? std::strong_ordering::less : std::strong_ordering::greater;
  }
  return a <=> b;
}

std::strong_ordering compare_lists(const std::vector<std::string>& a,
                                   const std::vector<std::string>& b) {
  const std::size_t common = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < common; ++i) {
    if (auto order = compare_identifier(a[i], b[i]); order != 0) {
      return order;
    }
  }
  // When one list begins with the whole of the other, the shorter is less: "alpha" comes before
  // "alpha.1".
  return a.size() <=> b.size();
}

std::string join(const std::vector<std::string>& parts) {
  std::string joined;
  for (const auto& part : parts) {
    // The dot depends on `joined` having text, which works because parsing lets no empty
    // identifier through; an empty first part would lose its separator.
    if (!joined.empty()) {
      joined += '.';
    }
    joined += part;
  }
  return joined;
}

}  // namespace

std::expected<Version, VersionFailure> parse_version(std::string_view text) {
  // Drops every leading lower-case 'v', so "v1.2.3" reads as "1.2.3". The minimum covers a text
  // without any other character, which becomes empty and is refused below.
  text.remove_prefix(std::min(text.find_first_not_of('v'), text.size()));
  if (text.empty()) {
    return failure(Kind::kEmpty, {});
  }
  Reader reader(text);
  Version version;
  // Pairs each number with its name for error messages; the pointers let the loop write straight
  // into `version`.
  const struct {
    std::uint64_t* field;
    std::string_view name;
  } numbers[] = {{&version.major, "major version number"},
                 {&version.minor, "minor version number"},
                 {&version.patch, "patch version number"}};
  for (std::size_t i = 0; i < 3; ++i) {
    if (i > 0) {
      if (auto dot = reader.expect('.', numbers[i - 1].name); !dot) {
        return std::unexpected(dot.error());
      }
    }
    auto value = reader.number(numbers[i].name);
    if (!value) {
      return std::unexpected(value.error());
    }
    *numbers[i].field = *value;
  }
  // The pre-release must be tried before the build metadata. In "1.0.0+a-b" no '-' follows the
  // patch number, so the hyphen ends up inside the build identifier "a-b".
  if (reader.take('-')) {
    auto pre = reader.identifiers("pre-release", '+', true);
    if (!pre) {
      return std::unexpected(pre.error());
    }
    version.pre_release = std::move(*pre);
  }
  if (reader.take('+')) {
    auto build = reader.identifiers("build metadata", '\0', false);
    if (!build) {
      return std::unexpected(build.error());
    }
    version.build = std::move(*build);
  }
  if (!reader.at_end()) {
    return reader.unexpected(Kind::kCharacterAfter, "patch version number");
  }
  return version;
}

// Writes the normal form: a leading 'v' is gone, and the text parses back to an equal version.
// check_signed_version relies on this when it compares versions as text.
std::string to_string(const Version& version) {
  std::string text = std::to_string(version.major) + "." + std::to_string(version.minor) + "." +
                     std::to_string(version.patch);
  if (!version.pre_release.empty()) {
    text += "-" + join(version.pre_release);
  }
  if (!version.build.empty()) {
    text += "+" + join(version.build);
  }
  return text;
}

std::strong_ordering compare_versions(const Version& a, const Version& b) {
  if (auto order = a.major <=> b.major; order != 0) {
    return order;
  }
  if (auto order = a.minor <=> b.minor; order != 0) {
    return order;
  }
  if (auto order = a.patch <=> b.patch; order != 0) {
    return order;
  }
  // A pre-release ranks below the release itself.
  if (a.pre_release.empty() != b.pre_release.empty()) {
    // Exactly one side has a pre-release here, and the side without one is greater: 1.0.0-beta
    // comes before 1.0.0.
    return a.pre_release.empty() ? std::strong_ordering::greater : std::strong_ordering::less;
  }
  // Two releases without a pre-release compare as equal empty lists and go on to the build
  // metadata.
  if (auto order = compare_lists(a.pre_release, b.pre_release); order != 0) {
    return order;
  }
  // Build metadata carries no precedence; it only breaks the tie, no metadata first.
  return compare_lists(a.build, b.build);
}

}  // namespace keyvane::updater
