// Which URLs the URL opener accepts, and where navigations of the window may go.

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "web/app_origin.hpp"
#include "web/navigation_rule.hpp"
#include "web/openable_url.hpp"

namespace keyvane::web {
namespace {

// Table-driven tests that pin two URL decisions: whether is_openable_url accepts a string for the
// opener, and which of allow, open externally or refuse judge_navigation returns for a navigation.
// The first test feeds the opener check alone. The second holds frame and gesture fixed so that
// the URL decides the verdict, and checks is_app_origin against the same table. The third holds
// the URL fixed and varies frame and gesture. The tests share no state, so they can run in any
// order.
TEST(OpenableUrl, OnlyMailtoTelHttpAndHttps) {
  const struct {
    // A row with an embedded NUL has to give its length: 20 characters of URL, the NUL and "tail"
    // make 25. Built from the bare literal, the view would stop at the NUL and equal the accepted
    // first row.
    std::string_view url;
    // For mailto the name of a query field decides, after percent-decoding: "%61ttach" reads as
    // "attach" and is refused, while "attached" is another name and passes. A second '?' or a ';'
    // also starts a field, but an encoded "%3D" inside a value does not, so "body=attachment%3Dx"
    // passes.
    bool allowed;
  } cases[] = {
      {"https://example.org/", true},
      {"http://example.org/path?q=1#top", true},
      {"HTTPS://EXAMPLE.ORG/", true},
      {"mailto:someone@example.org?subject=Hi", true},
      {"tel:+33-1-23-45-67-89", true},
      {"https:", false},
      {"https://", false},
      {"https:example.org", false},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"data:text/html,hi", false},
      {"keyvane://localhost/index.html", false},
      {"ftp://example.org/", false},
      {"smb://host/share", false},
      {"httpx://example.org/", false},
      {"xhttps://example.org/", false},
      {" https://example.org/", false},
      {"-https://example.org/", false},
      {"/relative/path", false},
      {"example.org", false},
      {"", false},
      {"https://example.org/\nsecond-line", false},
      {std::string_view("https://example.org/\0tail", 25), false},
      {"https://example.org/\x7f", false},
      // http and https need a host
      {"https:///etc/passwd", false},
      {"https://user@/", false},
      {"https://:443/", false},
      {"https://[]/", false},
      {"https://[::1]:8080/", true},
      {"https://user@example.org:8443/", true},
      {"https://example.org:/", true},
      {"https://example.org:80x/", false},
      {"http://;:[]", false},
      {"https://[::1]x/", false},
      {"https://[::1/", false},
      {"https://[g::1]/", false},
      {"http://]:@;%", false},
      {"https://exa mple.org/", false},
      {"https://exa%zzmple.org/", false},
      {"https://ex%41mple.org/", true},
      {"https://caf\xc3\xa9.example/", true},
      {"https://a@b@example.org/", true},
      {"https://;a/", false},
      {"https://a;b.example/", false},
      {"https://my_host.example-1.org/", true},
      // a mailto that would have the mail program attach a local file
      {"mailto:a@example.org?attach=/home/user/.ssh/id_ed25519", false},
      {"mailto:a@example.org?subject=Hi&attachment=~/notes.txt", false},
      {"mailto:a@example.org?ATTACH=x", false},
      {"mailto:a@example.org?%61ttach=x", false},
      {"mailto:a@example.org?body=x?attach=y", false},
      {"mailto:a@example.org?body=x;attach=y", false},
      {"mailto:a@example.org?attach", false},
      {"mailto:a@example.org?subject=attach&body=attachment%3Dx", true},
      {"mailto:attach@example.org", true},
      {"mailto:a@example.org?attached=1", true},
  };
  for (const auto& [url, allowed] : cases) {
    EXPECT_EQ(is_openable_url(url), allowed) << "url " << url;
  }
}

// The application origin is scheme plus whole authority, compared without regard to case. A user
// name, a port or a longer host name makes it a different origin, and such a URL is refused, not
// passed to the opener, since its scheme is not an openable one.
TEST(NavigationRule, KeepsTheWindowOnTheApplicationOrigin) {
  const struct {
    std::string_view url;
    NavigationVerdict verdict;  // for a click in the main frame
  } cases[] = {
      {"keyvane://localhost/", NavigationVerdict::kAllow},
      {"keyvane://localhost", NavigationVerdict::kAllow},
      {"keyvane://localhost/no/such/path?x=1#y", NavigationVerdict::kAllow},
      {"KEYVANE://LOCALHOST/index.html", NavigationVerdict::kAllow},
      {"keyvane://localhost.evil.example/", NavigationVerdict::kRefuse},
      {"keyvane://evil@localhost/", NavigationVerdict::kRefuse},
      {"keyvane://localhost:8080/", NavigationVerdict::kRefuse},
      {"keyvane://other/", NavigationVerdict::kRefuse},
      {"keyvane:localhost/", NavigationVerdict::kRefuse},
      {"keyvanex://localhost/", NavigationVerdict::kRefuse},
      {"https://example.org/", NavigationVerdict::kOpenExternally},
      {"http://localhost/", NavigationVerdict::kOpenExternally},
      {"mailto:someone@example.org", NavigationVerdict::kOpenExternally},
      {"mailto:someone@example.org?attach=/etc/passwd", NavigationVerdict::kRefuse},
      {"tel:+331234", NavigationVerdict::kOpenExternally},
      {"about:blank", NavigationVerdict::kRefuse},
      {"file:///etc/passwd", NavigationVerdict::kRefuse},
      {"data:text/html,<script>alert(1)</script>", NavigationVerdict::kRefuse},
      {"javascript:void(0)", NavigationVerdict::kRefuse},
      {"", NavigationVerdict::kRefuse},
  };
  for (const auto& [url, verdict] : cases) {
    // Both flags are true because this is the only combination in which kOpenExternally can come
    // back; with either one false, those rows would yield kRefuse.
    EXPECT_EQ(judge_navigation({.url = url, .main_frame = true, .user_gesture = true}), verdict)
        << "url " << url;
    // Ties the two functions together: kAllow must coincide with is_app_origin, so rows that open
    // externally and rows that are refused both expect false here.
    EXPECT_EQ(is_app_origin(url), verdict == NavigationVerdict::kAllow) << "url " << url;
  }
}

TEST(NavigationRule, OnlyTheUsersOwnMainFrameNavigationReachesTheOpener) {
  for (const bool main_frame : {false, true}) {
    for (const bool user_gesture : {false, true}) {
      // Captures the flags of the current round by reference, so the three checks below differ
      // only in their URL.
      const auto judged = [&](std::string_view url) {
        return judge_navigation(
            {.url = url, .main_frame = main_frame, .user_gesture = user_gesture});
      };
      // Our own pages load in any frame, with or without a click.
      EXPECT_EQ(judged("keyvane://localhost/"), NavigationVerdict::kAllow);
      // The conditional applies to the whole "main_frame && user_gesture", so one of the four
      // rounds expects the opener and the other three a refusal.
      EXPECT_EQ(judged("https://example.org/"), main_frame && user_gesture
                                                    ? NavigationVerdict::kOpenExternally
                                                    : NavigationVerdict::kRefuse)
          << "main frame " << main_frame << ", user gesture " << user_gesture;
      // Stays refused even for a click in the main frame: a gesture does not widen the set of
      // schemes.
      EXPECT_EQ(judged("file:///etc/passwd"), NavigationVerdict::kRefuse);
    }
  }
}

}  // namespace
}  // namespace keyvane::web
