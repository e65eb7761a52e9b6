// One instance per user on Linux, without any session bus: the running instance holds a lock
// on its profile folder (flock, released by the kernel however the process ends) and listens
// on an abstract Unix socket named after the application and the folder. A later start that
// finds the folder locked connects there, hands over its arguments and ends.

#include "platform/single_instance.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <nlohmann/json.hpp>
#include <optional>
#include <thread>
#include <utility>

#include "diagnostics.hpp"

namespace keyvane::platform {
namespace {

using namespace std::chrono_literals;

// How long a later start keeps trying to reach an instance that holds the lock (it may be
// just starting or just ending), and how long it waits for its answer.
constexpr auto kReachFor = 5s;
constexpr auto kRetryPause = 50ms;
constexpr auto kAnswerTimeout = 10s;
// A start request is a few arguments; anything longer is not one of ours.
constexpr std::size_t kMostRequestBytes = 256 * 1024;
constexpr std::string_view kAccepted = "ok\n";

class FileDescriptor {
 public:
  FileDescriptor() = default;
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(FileDescriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  FileDescriptor& operator=(FileDescriptor&& other) noexcept {
    if (this != &other) {
      reset();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() { reset(); }

  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  void reset() {
    if (fd_ >= 0) {
      ::close(fd_);
      fd_ = -1;
    }
  }

 private:
  int fd_ = -1;
};

std::string system_reason(int error) {
  return std::strerror(error);
}

// An abstract socket name (no file, gone with the process): the application id and a digest
// of the folder, which may be longer than a socket name can be.
std::string socket_name(std::string_view application_id, const std::filesystem::path& folder) {
  std::uint64_t digest = 14695981039346656037ULL;  // FNV-1a
  for (const char c : folder.lexically_normal().string()) {
    digest = (digest ^ static_cast<unsigned char>(c)) * 1099511628211ULL;
  }
  std::array<char, 17> hex{};
  std::snprintf(hex.data(), hex.size(), "%016llx", static_cast<unsigned long long>(digest));
  return std::string(1, '\0') + std::string(application_id) + "/" + hex.data();
}

socklen_t fill_address(sockaddr_un& address, const std::string& name) {
  address = {};
  address.sun_family = AF_UNIX;
  const std::size_t length = std::min(name.size(), sizeof(address.sun_path));
  std::memcpy(address.sun_path, name.data(), length);
  return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + length);
}

// Only the same user may hand us a start, or take one from us.
bool peer_is_same_user(int socket) {
  ucred credentials{};
  socklen_t size = sizeof(credentials);
  return ::getsockopt(socket, SOL_SOCKET, SO_PEERCRED, &credentials, &size) == 0 &&
         credentials.uid == ::geteuid();
}

void set_timeouts(int socket, std::chrono::milliseconds timeout) {
  const timeval value{.tv_sec = static_cast<time_t>(timeout.count() / 1000),
                      .tv_usec = static_cast<suseconds_t>((timeout.count() % 1000) * 1000)};
  ::setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &value, sizeof(value));
  ::setsockopt(socket, SOL_SOCKET, SO_SNDTIMEO, &value, sizeof(value));
}

bool send_all(int socket, std::string_view data) {
  while (!data.empty()) {
    const ssize_t sent = ::send(socket, data.data(), data.size(), MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) {
      continue;
    }
    if (sent <= 0) {
      return false;
    }
    data.remove_prefix(static_cast<std::size_t>(sent));
  }
  return true;
}

// Everything the peer sends until it closes its side; nothing if it sends too much or stalls.
std::optional<std::string> receive_all(int socket, std::size_t limit) {
  std::string received;
  std::array<char, 4096> buffer{};
  while (true) {
    const ssize_t got = ::recv(socket, buffer.data(), buffer.size(), 0);
    if (got < 0 && errno == EINTR) {
      continue;
    }
    if (got < 0) {
      return std::nullopt;
    }
    if (got == 0) {
      return received;
    }
    received.append(buffer.data(), static_cast<std::size_t>(got));
    if (received.size() > limit) {
      return std::nullopt;
    }
  }
}

std::string encode(const StartRequest& start) {
  const nlohmann::json message = {
      {"args", start.args},
      {"workingDirectory", start.working_directory},
      {"activationToken", start.activation_token},
  };
  // Arguments need not be UTF-8; what cannot be written is replaced, never fails the start.
  return message.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::optional<StartRequest> decode(std::string_view text) {
  const nlohmann::json message = nlohmann::json::parse(text, nullptr, false);
  if (!message.is_object()) {
    return std::nullopt;
  }
  StartRequest start;
  const auto args = message.find("args");
  if (args != message.end() && args->is_array()) {
    for (const nlohmann::json& arg : *args) {
      if (arg.is_string()) {
        start.args.push_back(arg.get<std::string>());
      }
    }
  }
  const auto text_member = [&message](const char* key) {
    const auto found = message.find(key);
    return found != message.end() && found->is_string() ? found->get<std::string>() : std::string();
  };
  start.working_directory = text_member("workingDirectory");
  start.activation_token = text_member("activationToken");
  return start;
}

class LinuxPrimaryInstance final : public PrimaryInstance {
 public:
  LinuxPrimaryInstance(FileDescriptor lock, FileDescriptor listener)
      : lock_(std::move(lock)), listener_(std::move(listener)) {}

  ~LinuxPrimaryInstance() override {
    if (thread_.joinable()) {
      const char stop = 1;
      [[maybe_unused]] const ssize_t written = ::write(stop_write_.get(), &stop, 1);
      thread_.join();
    }
  }

  void listen(StartHandler handler) override {
    if (!listener_ || thread_.joinable()) {
      return;
    }
    int pipe_ends[2];
    if (::pipe2(pipe_ends, O_CLOEXEC) != 0) {
      report_problem("later starts cannot be heard: " + system_reason(errno));
      return;
    }
    stop_read_ = FileDescriptor(pipe_ends[0]);
    stop_write_ = FileDescriptor(pipe_ends[1]);
    thread_ = std::thread([this, handler = std::move(handler)] { serve(handler); });
  }

 private:
  void serve(const StartHandler& handler) {
    while (true) {
      std::array<pollfd, 2> watched{{{listener_.get(), POLLIN, 0}, {stop_read_.get(), POLLIN, 0}}};
      if (::poll(watched.data(), watched.size(), -1) < 0) {
        if (errno == EINTR) {
          continue;
        }
        report_problem("later starts cannot be heard: " + system_reason(errno));
        return;
      }
      if (watched[1].revents != 0) {
        return;
      }
      FileDescriptor peer(::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC));
      if (peer) {
        answer(peer.get(), handler);
      }
    }
  }

  static void answer(int peer, const StartHandler& handler) {
    if (!peer_is_same_user(peer)) {
      return;
    }
    set_timeouts(peer, 2s);
    const auto text = receive_all(peer, kMostRequestBytes);
    if (!text) {
      return;
    }
    auto start = decode(*text);
    if (!start) {
      return;
    }
    // Nothing may unwind out of the listening thread.
    try {
      handler(std::move(*start));
    } catch (const std::exception& error) {
      report_problem(std::string("a later start was not taken over: ") + error.what());
      return;
    }
    send_all(peer, kAccepted);
  }

  FileDescriptor lock_;
  FileDescriptor listener_;
  FileDescriptor stop_read_;
  FileDescriptor stop_write_;
  std::thread thread_;
};

enum class LockOutcome { kTaken, kHeldElsewhere, kUnavailable };

// A lock on the folder itself: no file is written, and a read-only folder can be locked too.
LockOutcome lock_folder(const std::filesystem::path& folder, FileDescriptor& lock,
                        std::string& reason) {
  std::error_code ignored;
  std::filesystem::create_directories(folder, ignored);
  lock = FileDescriptor(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!lock) {
    reason = system_reason(errno);
    return LockOutcome::kUnavailable;
  }
  while (::flock(lock.get(), LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) {
      continue;
    }
    const int error = errno;
    lock.reset();
    if (error == EWOULDBLOCK) {
      return LockOutcome::kHeldElsewhere;
    }
    reason = system_reason(error);
    return LockOutcome::kUnavailable;
  }
  return LockOutcome::kTaken;
}

FileDescriptor bind_listener(const std::string& name) {
  FileDescriptor listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_un address{};
  const socklen_t size = fill_address(address, name);
  if (!listener || ::bind(listener.get(), reinterpret_cast<sockaddr*>(&address), size) != 0 ||
      ::listen(listener.get(), 8) != 0) {
    report_problem("later starts cannot be heard: " + system_reason(errno));
    return {};
  }
  return listener;
}

enum class HandOver { kDone, kNobodyThere, kRefused };

HandOver hand_over(const std::string& name, const StartRequest& start) {
  FileDescriptor peer(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!peer) {
    return HandOver::kNobodyThere;
  }
  sockaddr_un address{};
  const socklen_t size = fill_address(address, name);
  if (::connect(peer.get(), reinterpret_cast<sockaddr*>(&address), size) != 0) {
    return HandOver::kNobodyThere;
  }
  // Someone else's program under our name gets nothing from us.
  if (!peer_is_same_user(peer.get())) {
    return HandOver::kRefused;
  }
  set_timeouts(peer.get(), kAnswerTimeout);
  if (!send_all(peer.get(), encode(start)) || ::shutdown(peer.get(), SHUT_WR) != 0) {
    return HandOver::kNobodyThere;
  }
  const auto answer = receive_all(peer.get(), kAccepted.size());
  return answer == kAccepted ? HandOver::kDone : HandOver::kRefused;
}

}  // namespace

std::expected<std::unique_ptr<PrimaryInstance>, std::string> claim_instance(
    std::string_view application_id, const std::filesystem::path& profile_folder,
    const StartRequest& start) {
  const std::string name = socket_name(application_id, profile_folder);
  const auto give_up_at = std::chrono::steady_clock::now() + kReachFor;
  while (true) {
    FileDescriptor lock;
    std::string reason;
    switch (lock_folder(profile_folder, lock, reason)) {
      case LockOutcome::kTaken:
        return std::make_unique<LinuxPrimaryInstance>(std::move(lock), bind_listener(name));
      case LockOutcome::kUnavailable:
        // Without a lock the program still runs; the profile check says what is wrong.
        report_problem("no single-instance lock on " + profile_folder.string() + ": " + reason);
        return std::make_unique<LinuxPrimaryInstance>(FileDescriptor(), FileDescriptor());
      case LockOutcome::kHeldElsewhere:
        break;
    }
    switch (hand_over(name, start)) {
      case HandOver::kDone:
        return nullptr;
      case HandOver::kRefused:
        return std::unexpected("the running instance for " + profile_folder.string() +
                               " did not take this start");
      case HandOver::kNobodyThere:
        break;
    }
    if (std::chrono::steady_clock::now() >= give_up_at) {
      return std::unexpected("an instance holds " + profile_folder.string() +
                             " but cannot be reached");
    }
    std::this_thread::sleep_for(kRetryPause);
  }
}

}  // namespace keyvane::platform
