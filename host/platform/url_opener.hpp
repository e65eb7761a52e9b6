#pragma once

#include <expected>
#include <functional>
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

  // Shows the file selected in the system's file manager, or at least opens its folder.
  // Never blocks: `done` runs once, later, on the main loop, with the reason if it failed.
  // Which files may be shown is decided before it is called.
  using RevealDone = std::function<void(std::expected<void, std::string>)>;
  virtual void reveal(const std::string& path, RevealDone done) = 0;
};

// The opener of the platform this executable is built for.
std::unique_ptr<UrlOpener> make_url_opener();

}  // namespace keyvane::platform
