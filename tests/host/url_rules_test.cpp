// Which URLs the URL opener accepts, and where navigations of the window may go.

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "web/app_origin.hpp"
#include "web/navigation_rule.hpp"
#include "web/openable_url.hpp"

namespace keyvane::web {
namespace {

TEST(OpenableUrl, OnlyMailtoTelHttpAndHttps) {
  const struct {
    std::string_view url;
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
  };
  for (const auto& [url, allowed] : cases) {
    EXPECT_EQ(is_openable_url(url), allowed) << "url " << url;
  }
}

TEST(NavigationRule, KeepsTheWindowOnTheApplicationOrigin) {
  const struct {
    std::string_view url;
    NavigationVerdict verdict;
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
      {"tel:+331234", NavigationVerdict::kOpenExternally},
      {"about:blank", NavigationVerdict::kRefuse},
      {"file:///etc/passwd", NavigationVerdict::kRefuse},
      {"data:text/html,<script>alert(1)</script>", NavigationVerdict::kRefuse},
      {"javascript:void(0)", NavigationVerdict::kRefuse},
      {"", NavigationVerdict::kRefuse},
  };
  for (const auto& [url, verdict] : cases) {
    EXPECT_EQ(judge_navigation(url), verdict) << "url " << url;
    EXPECT_EQ(is_app_origin(url), verdict == NavigationVerdict::kAllow) << "url " << url;
  }
}

}  // namespace
}  // namespace keyvane::web
