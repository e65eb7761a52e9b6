#pragma once

#include <unistd.h>

#include <utility>

namespace keyvane::platform {

// Owns one file descriptor and closes it when dropped, on every path out of a function.
// close() is for the places where a failed close means lost data (a file just written).
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) {
      reset();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() { reset(); }

  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }

  void reset() { static_cast<void>(close()); }

  // 0, or -1 with errno set. The descriptor is given up either way: Linux frees it even when
  // close reports an error, so it is never closed twice.
  [[nodiscard]] int close() {
    if (fd_ < 0) {
      return 0;
    }
    return ::close(std::exchange(fd_, -1));
  }

 private:
  int fd_ = -1;
};

}  // namespace keyvane::platform
