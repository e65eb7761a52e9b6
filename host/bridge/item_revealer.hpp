#pragma once

#include <expected>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <string_view>

namespace keyvane::bridge {

// The one way a file of ours is shown in the system's file manager. Only files the program
// has written for the user (an export) and told it about may be revealed; any other path,
// however it is spelled, is refused, so the page cannot probe or open the file system.
class ItemRevealer {
 public:
  using Done = std::function<void(std::expected<void, std::string>)>;
  // Asks the system to show the file; `done` is called once, with the system's reason when
  // it failed, possibly later and from the main loop.
  using SystemReveal = std::function<void(const std::string& path, Done done)>;

  explicit ItemRevealer(SystemReveal system_reveal) : system_reveal_(std::move(system_reveal)) {}

  // Callable from any thread.
  void allow(std::string path);

  // "Not allowed to reveal <path>" for anything not allowed; "Failed to reveal <path>:
  // <reason>" when the file has gone or the system failed.
  void reveal(std::string_view path, Done done);

 private:
  SystemReveal system_reveal_;
  std::mutex mutex_;
  std::set<std::string, std::less<>> allowed_;
};

}  // namespace keyvane::bridge
