#pragma once

#include <expected>
#include <memory>
#include <string>
#include <string_view>

namespace keyvane::platform {

// Opens a URL with the system's default program (browser, mail, telephony). It opens what it
// is given: which URLs may leave the program is decided before it is called.
class UrlOpener {
 public:
  virtual ~UrlOpener() = default;

  // Never waits for the program that opens it. Fails with the system's reason.
  virtual std::expected<void, std::string> open(std::string_view url) = 0;
};

// The opener of the platform this executable is built for.
std::unique_ptr<UrlOpener> make_url_opener();

}  // namespace keyvane::platform
