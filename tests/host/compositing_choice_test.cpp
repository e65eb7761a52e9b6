// The environment's say in the web view's compositing.

#include "web/compositing_choice.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

namespace keyvane::web {
namespace {

// The result has two layers: the outer one says whether the variable was understood, the inner
// optional whether it makes a choice. Unset and empty are both understood and choose nothing.
TEST(CompositingOverride, ReadsNeverAndAlwaysAndLeavesTheChoiceAloneWhenUnset) {
  const struct {
    std::optional<std::string_view> variable;
    std::optional<Compositing> expected;
  } cases[] = {
      {std::nullopt, std::nullopt},
      {"", std::nullopt},
      {"never", Compositing::kNever},
      {"always", Compositing::kAlways},
  };
  for (const auto& c : cases) {
    const auto read = read_compositing_override(c.variable);
    // Tests the outer layer first; *read below is still an optional.
    ASSERT_TRUE(read.has_value()) << c.variable.value_or("(unset)");
    EXPECT_EQ(*read, c.expected) << c.variable.value_or("(unset)");
  }
}

TEST(CompositingOverride, AnUnknownValueIsAnErrorNamingWhatIsUnderstood) {
  // The match is exact: other letter cases and a trailing space are refused, and the error quotes
  // the value unchanged.
  for (const std::string_view value : {"ALWAYS", "on-demand", "1", "always "}) {
    const auto read = read_compositing_override(value);
    ASSERT_FALSE(read.has_value()) << value;
    EXPECT_EQ(read.error(),
              "KEYVANE_HARDWARE_ACCELERATION must be \"never\" or \"always\", not \"" +
                  std::string(value) + "\"; it is ignored");
  }
}

}  // namespace
}  // namespace keyvane::web
