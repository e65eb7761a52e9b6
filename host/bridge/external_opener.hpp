#pragma once

#include <chrono>
#include <deque>
#include <expected>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>

namespace keyvane::bridge {

// The one way out of the program to the system's browser or mail program: the link-opening
// operation and the window's navigation policy both come here, so every URL passes the same
// checks before the platform's opener sees it.
//
// A brake keeps a page from flooding the desktop with browser windows: the same URL opens at
// most once a second, and at most five URLs open in ten seconds. Refused calls do not count.
class ExternalOpener {
 public:
  // Asks the system to open a URL; fails with the system's reason.
  using SystemOpen = std::function<std::expected<void, std::string>(std::string_view url)>;
  using Clock = std::function<std::chrono::steady_clock::time_point()>;

  static constexpr std::chrono::seconds kSameUrlInterval{1};
  static constexpr std::chrono::seconds kWindow{10};
  static constexpr std::size_t kMostUrlsPerWindow = 5;

  explicit ExternalOpener(SystemOpen system_open, Clock clock = &std::chrono::steady_clock::now)
      : system_open_(std::move(system_open)), clock_(std::move(clock)) {}

  // "Not allowed to open url <url>" for anything but mailto, tel, http and https (and a
  // mailto that asks for an attachment); the brake's own texts when it holds the URL back.
  std::expected<void, std::string> open(std::string_view url);

 private:
  struct Opened {
    std::chrono::steady_clock::time_point at;
    std::string url;
  };

  SystemOpen system_open_;
  Clock clock_;
  std::mutex mutex_;
  std::deque<Opened> recent_;  // handed to the system within the last kWindow, oldest first
};

}  // namespace keyvane::bridge
