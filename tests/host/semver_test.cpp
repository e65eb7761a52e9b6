// Semantic versions: what reads as one, the normal form, and precedence.

#include "updater/semver.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "updater/failure_texts.hpp"

namespace keyvane::updater {
namespace {

// Parses a version that the test expects to be valid. The streamed message, with its call to
// error(), is evaluated only when the check fails. A failure is recorded and a default Version
// returned, so the remaining cases still run.
Version v(std::string_view text) {
  auto version = parse_version(text);
  EXPECT_TRUE(version.has_value()) << text << ": " << text_of(version.error());
  return version.value_or(Version{});
}

TEST(Semver, ReadsAndWritesTheNormalForm) {
  // Leading v's are dropped however many there are, while build metadata keeps its zeros, as in
  // "007". 18446744073709551615 is the largest value 64 bits can hold.
  const struct {
    std::string_view text;
    std::string_view normal;
  } cases[] = {
      {"0.1.1", "0.1.1"},
      {"v0.2.0", "0.2.0"},
      {"vvv1.2.3", "1.2.3"},
      {"1.0.0-alpha.1+build.007", "1.0.0-alpha.1+build.007"},
      {"1.0.0+exp.sha.5114f85", "1.0.0+exp.sha.5114f85"},
      {"18446744073709551615.0.0", "18446744073709551615.0.0"},
      {"1.0.0-x-y-z.--", "1.0.0-x-y-z.--"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(to_string(v(c.text)), c.normal) << c.text;
  }
}

TEST(Semver, RefusesWhatIsNotAVersion) {
  // Each message names the part being read. "v" counts as empty because its prefix is removed
  // first, and 18446744073709551616 is one more than 64 bits can hold. The byte 0xff is not
  // printable text, so it is reported by its number, 255.
  const struct {
    std::string_view text;
    std::string_view error;
  } cases[] = {
      {"", "empty string, expected a semver version"},
      {"v", "empty string, expected a semver version"},
      {"1.2", "unexpected end of input after minor version number"},
      {"1.2.", "unexpected end of input while parsing patch version number"},
      {"01.2.3", "invalid leading zero in major version number"},
      {"1.2.3-01", "invalid leading zero in pre-release identifier"},
      {"1.2.3-", "empty identifier segment in pre-release"},
      {"1.2.3-a..b", "empty identifier segment in pre-release"},
      {"1.2.3+", "empty identifier segment in build metadata"},
      {"1.2.3-a_b", "unexpected character '_' in pre-release"},
      {"1.2.3 ", "unexpected character ' ' after patch version number"},
      {" 1.2.3", "unexpected character ' ' while parsing major version number"},
      {"1.x.3", "unexpected character 'x' while parsing minor version number"},
      {"18446744073709551616.0.0", "value of major version number exceeds 18446744073709551615"},
      {"1.2.3\xff", "unexpected character byte 255 after patch version number"},
  };
  for (const auto& c : cases) {
    const auto version = parse_version(c.text);
    ASSERT_FALSE(version.has_value()) << c.text;
    EXPECT_EQ(text_of(version.error()), c.error) << c.text;
  }
}

// Numeric identifiers compare as numbers, so beta.2 comes before beta.11 and +2 before +10. They
// rank below words, a longer list ranks above its own beginning, and a pre-release ranks below its
// release.
TEST(Semver, OrdersByPrecedenceThenBuildMetadata) {
  // Each ranks strictly below the next.
  const std::vector<std::string_view> ascending = {
      "0.1.0",      "0.1.1-alpha",  "0.1.1-alpha.1", "0.1.1-alpha.beta",
      "0.1.1-beta", "0.1.1-beta.2", "0.1.1-beta.11", "0.1.1-rc.1",
      "0.1.1",      "0.1.1+1",      "0.1.1+2",       "0.1.1+10",
      "0.1.1+a",    "0.1.1+a.1",    "0.2.0-beta.1",  "0.2.0",
      "0.10.0",     "1.0.0",        "2.0.0",         "10.0.0",
  };
  // Compares every pair and not just neighbours, in both directions: 20 versions give 190 pairs.
  // An ordering that held only between neighbours would be caught. Writing i + 1 < size() avoids
  // subtracting from an unsigned size.
  for (std::size_t i = 0; i + 1 < ascending.size(); ++i) {
    for (std::size_t j = i + 1; j < ascending.size(); ++j) {
      EXPECT_LT(v(ascending[i]), v(ascending[j])) << ascending[i] << " < " << ascending[j];
      EXPECT_GT(v(ascending[j]), v(ascending[i])) << ascending[j] << " > " << ascending[i];
    }
  }
  // The prefix leaves no trace in the parsed value, so it cannot make two versions differ.
  EXPECT_EQ(v("v1.2.3") <=> v("1.2.3"), std::strong_ordering::equal);
  // Leading zeros are allowed in build metadata, and keep versions apart.
  EXPECT_LT(v("1.0.0+1"), v("1.0.0+01"));
}

TEST(Semver, ThePreReleaseRuleDecidesWhatIsOffered) {
  // Running 0.2.0, its own beta is older; running 0.1.1 it is newer.
  EXPECT_LT(v("0.2.0-beta.1"), v("0.2.0"));
  // The pre-release mark counts only between equal numbers; here the minor number 2 against 1 has
  // already decided.
  EXPECT_GT(v("0.2.0-beta.1"), v("0.1.1"));
}

}  // namespace
}  // namespace keyvane::updater
