#pragma once

#include <expected>
#include <memory>
#include <string>
#include <string_view>

namespace keyvane::platform {

// Opens a URL with the system's default program (browser, mail, telephony).
class UrlOpener {
 public:
  virtual ~UrlOpener() = default;

  // Refuses URLs outside check_openable_url; never waits for the program that opens it.
  virtual std::expected<void, std::string> open(std::string_view url) = 0;
};

// The opener of the platform this executable is built for.
std::unique_ptr<UrlOpener> make_url_opener();

}  // namespace keyvane::platform
