#pragma once

#include <expected>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

namespace keyvane::bridge {

// The one way out of the program to the system's browser or mail program: the link-opening
// operation and the window's navigation policy both come here, so every URL passes the same
// checks before the platform's opener sees it.
class ExternalOpener {
 public:
  // Asks the system to open a URL; fails with the system's reason.
  using SystemOpen = std::function<std::expected<void, std::string>(std::string_view url)>;

  explicit ExternalOpener(SystemOpen system_open) : system_open_(std::move(system_open)) {}

  // "Not allowed to open url <url>" for anything but mailto, tel, http and https.
  std::expected<void, std::string> open(std::string_view url);

 private:
  SystemOpen system_open_;
};

}  // namespace keyvane::bridge
