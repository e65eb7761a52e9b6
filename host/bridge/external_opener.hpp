#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "platform/url_opener.hpp"

namespace keyvane::bridge {

// The one way out of the program to the system's browser or mail program: the link-opening
// operation and the window's navigation policy both come here, so every URL passes the same
// checks before the platform's opener sees it.
class ExternalOpener {
 public:
  explicit ExternalOpener(platform::UrlOpener& opener) : opener_(opener) {}

  // "Not allowed to open url <url>" for anything but mailto, tel, http and https.
  std::expected<void, std::string> open(std::string_view url);

 private:
  platform::UrlOpener& opener_;
};

}  // namespace keyvane::bridge
