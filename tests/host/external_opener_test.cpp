// The external opener's checks and its brake, on a clock the test moves by hand.

#include "bridge/external_opener.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace keyvane::bridge {
namespace {

using namespace std::chrono_literals;

// Both things the opener depends on are replaced here: its clock reads `now`, which moves only
// when a test changes it, and its system call records the URL and then succeeds or fails as
// `system_failure` says. A test calls `open`, which flattens the result to "opened" or the error
// text, and reads `opened` to see what got past the checks. The two callbacks capture `this`, so a
// Fixture must stay where it was built. Each test makes its own and so starts with an empty
// opening history.
struct Fixture {
  std::chrono::steady_clock::time_point now{};
  std::vector<std::string> opened;
  std::string system_failure;
  ExternalOpener opener{[this](std::string_view url) -> std::expected<void, std::string> {
                          // Recorded before the failure is decided, so `opened` also holds URLs
                          // the system then failed to open.
                          opened.emplace_back(url);
                          if (!system_failure.empty()) {
                            return std::unexpected(system_failure);
                          }
                          return {};
                        },
                        [this] { return now; }};

  std::string open(std::string_view url) {
    const auto result = opener.open(url);
    return result ? "opened" : result.error();
  }
};

TEST(ExternalOpener, HandsOnlyOpenableUrlsToTheSystem) {
  Fixture f;
  EXPECT_EQ(f.open("file:///etc/passwd"), "Not allowed to open url file:///etc/passwd");
  EXPECT_EQ(f.open("mailto:a@example.org?attach=/etc/passwd"),
            "Not allowed to open url mailto:a@example.org?attach=/etc/passwd");
  EXPECT_EQ(f.open("https://example.org/"), "opened");
  f.now += 1s;
  f.system_failure = "No such file or directory";
  EXPECT_EQ(f.open("tel:+331234"), "Failed to open url tel:+331234: No such file or directory");
  EXPECT_EQ(f.opened, (std::vector<std::string>{"https://example.org/", "tel:+331234"}));
}

TEST(ExternalOpener, OpensTheSameUrlAtMostOnceASecond) {
  Fixture f;
  EXPECT_EQ(f.open("https://example.org/a"), "opened");
  f.now += 999ms;
  EXPECT_EQ(f.open("https://example.org/a"),
            "Not opening url https://example.org/a again: it was opened less than a second ago");
  EXPECT_EQ(f.open("https://example.org/b"), "opened");  // another URL is not held back
  // Now exactly 1000 ms after the first opening of `/a`: a full second is enough, 999 ms was not.
  f.now += 1ms;
  EXPECT_EQ(f.open("https://example.org/a"), "opened");
  EXPECT_EQ(f.opened, (std::vector<std::string>{"https://example.org/a", "https://example.org/b",
                                                "https://example.org/a"}));
}

TEST(ExternalOpener, OpensAtMostFiveUrlsInTenSeconds) {
  Fixture f;
  // Five URLs two seconds apart, then a sixth: refused until the first is ten seconds old.
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(f.open("https://example.org/" + std::to_string(i)), "opened");
    f.now += 2s;
  }
  f.now -= 1ms;  // 9.999 s after the first
  EXPECT_EQ(f.open("https://example.org/5"),
            "Not opening url https://example.org/5: 5 URLs were already opened in the last 10 "
            "seconds");
  // At exactly 10 s the first opening leaves the window and frees one place. URL 5 takes it, so
  // the openings at 2, 4, 6, 8 and 10 s fill the window again and URL 6 is refused.
  f.now += 1ms;
  EXPECT_EQ(f.open("https://example.org/5"), "opened");
  EXPECT_EQ(f.open("https://example.org/6"),
            "Not opening url https://example.org/6: 5 URLs were already opened in the last 10 "
            "seconds");
  EXPECT_EQ(f.opened.size(), 6U);
}

TEST(ExternalOpener, RefusedCallsDoNotCountAgainstTheBrake) {
  Fixture f;
  // The clock stands still: `same` opens once and is then refused 99 times as a repeat. One of the
  // five places is used, which leaves the four taken below.
  for (int i = 0; i < 100; ++i) {
    f.open("file:///x");
    f.open("https://example.org/same");
  }
  EXPECT_EQ(f.opened.size(), 1U);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(f.open("https://example.org/" + std::to_string(i)), "opened");
  }
  EXPECT_EQ(f.opened.size(), 5U);
}

TEST(ExternalOpener, AFloodStartsAtMostFiveOpeners) {
  Fixture f;
  int refused = 0;
  // Calls come at 0, 10, ... 9990 ms. The first five open by 40 ms, and the first place would be
  // free again only at 10 s, after the last call.
  for (int i = 0; i < 1000; ++i) {
    refused += f.open("https://example.org/" + std::to_string(i)) != "opened" ? 1 : 0;
    f.now += 10ms;
  }
  // 10 s of calls: five in the first window; the rest of the ten seconds stays shut.
  EXPECT_EQ(f.opened.size(), 5U);
  EXPECT_EQ(refused, 995);
}

}  // namespace
}  // namespace keyvane::bridge
