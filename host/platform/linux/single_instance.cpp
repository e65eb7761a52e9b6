// One instance per user on Linux, without any session bus: the running instance holds a lock
// on its profile folder (flock, released by the kernel however the process ends) and listens
// on a Unix socket named after the folder's device and inode, in a folder only this user can
// enter. A later start that finds the folder locked connects there, hands over its arguments
// and ends. Nothing waits without a limit: a stopped or frozen instance is reported, and so
// is a lock held by another user's process.

#include "platform/single_instance.hpp"

#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>
#include <utility>

#include "diagnostics.hpp"
#include "platform/linux/unique_fd.hpp"
#include "platform/private_folder.hpp"
#include "platform/start_request_message.hpp"

namespace keyvane::platform {
namespace {

using namespace std::chrono_literals;

// How long a later start keeps trying to reach an instance that holds the lock (it may be
// just starting or just ending), and how long it waits for its answer.
constexpr auto kReachFor = 5s;
constexpr auto kRetryPause = 50ms;
constexpr auto kAnswerTimeout = 10s;
// How long the running instance waits for a later start's request.
constexpr auto kRequestTimeout = 2s;
// A start request is a few arguments; anything longer is not one of ours.
constexpr std::size_t kMostRequestBytes = 256 * 1024;
constexpr std::string_view kAccepted = "ok\n";

std::string system_reason(int error) {
  return std::strerror(error);
}

using Clock = std::chrono::steady_clock;

std::chrono::milliseconds left_until(Clock::time_point deadline) {
  return std::max(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()),
                  std::chrono::milliseconds(0));
}

// Waits until `socket` is ready for `events` or the deadline passes.
bool wait_for(int socket, short events, Clock::time_point deadline) {
  while (true) {
    pollfd watched{socket, events, 0};
    const int ready = ::poll(&watched, 1, static_cast<int>(left_until(deadline).count()));
    if (ready < 0 && errno == EINTR) {
      continue;
    }
    return ready > 0;
  }
}

// The profile folder as the kernel knows it: the same folder reached through a link, or
// under another spelling, is the same instance.
struct FolderIdentity {
  dev_t device = 0;
  ino_t inode = 0;
};

std::string user_name(uid_t uid) {
  std::array<char, 1024> buffer{};
  passwd entry{};
  passwd* found = nullptr;
  if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr) {
    return found->pw_name;
  }
  return "uid " + std::to_string(uid);
}

// A process as seen in /proc: whose it is and whether it is stopped (Ctrl-Z, SIGSTOP) or
// held by a debugger.
struct ProcessFacts {
  pid_t pid = 0;
  std::optional<uid_t> owner;
  bool stopped = false;
};

ProcessFacts facts_about(pid_t pid) {
  ProcessFacts facts;
  facts.pid = pid;
  const std::string folder = "/proc/" + std::to_string(pid);
  struct stat info {};
  if (::stat(folder.c_str(), &info) == 0) {
    facts.owner = info.st_uid;
  }
  std::ifstream stat_file(folder + "/stat");
  std::string line;
  std::getline(stat_file, line);
  // "pid (name) S ...": the name may hold anything, so the state follows the last ')'.
  const std::size_t close = line.rfind(')');
  if (close != std::string::npos && close + 2 < line.size()) {
    const char state = line[close + 2];
    facts.stopped = state == 'T' || state == 't';
  }
  return facts;
}

// The process that holds the flock on the folder, from /proc/locks.
std::optional<pid_t> lock_holder(const FolderIdentity& folder) {
  std::ifstream locks("/proc/locks");
  char wanted[64];
  std::snprintf(wanted, sizeof(wanted), "%02x:%02x:%llu", ::major(folder.device),
                ::minor(folder.device), static_cast<unsigned long long>(folder.inode));
  std::string line;
  while (std::getline(locks, line)) {
    // "1: FLOCK  ADVISORY  WRITE 1234 00:2d:5678 0 EOF"; waiters are marked "->".
    std::istringstream fields(line);
    std::string number, type, advisory, access, device_inode;
    pid_t pid = 0;
    if (fields >> number >> type >> advisory >> access >> pid >> device_inode && type == "FLOCK" &&
        device_inode == wanted) {
      return pid;
    }
  }
  return std::nullopt;
}

// What a later start found, for its message.
std::string describe(const ProcessFacts& process) {
  return "process " + std::to_string(process.pid) +
         (process.owner ? " of " + user_name(*process.owner) : std::string());
}

// The folder for the socket: the user's runtime folder, which only the user can enter, else
// a folder of our own in the user's cache. Answers it opened, checked to be ours alone.
std::expected<UniqueFd, std::string> open_socket_folder(std::string_view application_id) {
  std::filesystem::path folder;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  struct stat info {};
  if (runtime != nullptr && runtime[0] == '/' && ::lstat(runtime, &info) == 0 &&
      S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() && (info.st_mode & 077) == 0) {
    folder = std::filesystem::path(runtime) / std::string(application_id);
  } else {
    const char* cache = std::getenv("XDG_CACHE_HOME");
    const char* home = std::getenv("HOME");
    if (cache != nullptr && cache[0] == '/') {
      folder = cache;
    } else if (home != nullptr && home[0] == '/') {
      folder = std::filesystem::path(home) / ".cache";
    } else {
      return std::unexpected(std::string("neither XDG_RUNTIME_DIR nor HOME names a folder"));
    }
    folder = folder / std::string(application_id) / "instance";
  }
  if (auto made = make_owner_only_folders(folder); !made) {
    return std::unexpected(made.error());
  }
  UniqueFd opened(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!opened || ::fstat(opened.get(), &info) != 0) {
    return std::unexpected("cannot open " + folder.string() + ": " + system_reason(errno));
  }
  if (info.st_uid != ::geteuid()) {
    return std::unexpected("another user (" + user_name(info.st_uid) + ") owns " + folder.string());
  }
  if ((info.st_mode & 077) != 0) {
    return std::unexpected(folder.string() + " is open to other users");
  }
  return opened;
}

// The socket's file name in its folder.
std::string socket_name(const FolderIdentity& folder) {
  std::array<char, 64> name{};
  std::snprintf(name.data(), name.size(), "%llx-%llx.socket",
                static_cast<unsigned long long>(folder.device),
                static_cast<unsigned long long>(folder.inode));
  return name.data();
}

// The socket reached through the opened folder, so the address stays short however long the
// folder's path is.
socklen_t fill_address(sockaddr_un& address, int folder, const std::string& name) {
  address = {};
  address.sun_family = AF_UNIX;
  const std::string path = "/proc/self/fd/" + std::to_string(folder) + "/" + name;
  const std::size_t length = std::min(path.size(), sizeof(address.sun_path) - 1);
  std::memcpy(address.sun_path, path.data(), length);
  return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + length + 1);
}

std::optional<ucred> peer_credentials(int socket) {
  ucred credentials{};
  socklen_t size = sizeof(credentials);
  if (::getsockopt(socket, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0) {
    return std::nullopt;
  }
  return credentials;
}

// Only the same user may hand us a start, or take one from us.
bool peer_is_same_user(int socket) {
  const auto credentials = peer_credentials(socket);
  return credentials && credentials->uid == ::geteuid();
}

bool send_all(int socket, std::string_view data, Clock::time_point deadline) {
  while (!data.empty()) {
    const ssize_t sent = ::send(socket, data.data(), data.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (sent < 0 && errno == EINTR) {
      continue;
    }
    if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (!wait_for(socket, POLLOUT, deadline)) {
        return false;
      }
      continue;
    }
    if (sent <= 0) {
      return false;
    }
    data.remove_prefix(static_cast<std::size_t>(sent));
  }
  return true;
}

// Everything the peer sends until it closes its side; nothing if it sends too much or is
// still sending at the deadline.
std::optional<std::string> receive_all(int socket, std::size_t limit, Clock::time_point deadline) {
  std::string received;
  std::array<char, 4096> buffer{};
  while (true) {
    const ssize_t got = ::recv(socket, buffer.data(), buffer.size(), MSG_DONTWAIT);
    if (got < 0 && errno == EINTR) {
      continue;
    }
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (!wait_for(socket, POLLIN, deadline)) {
        return std::nullopt;
      }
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

class LinuxPrimaryInstance final : public PrimaryInstance {
 public:
  LinuxPrimaryInstance(UniqueFd lock, UniqueFd socket_folder, std::string socket_name,
                       UniqueFd listener)
      : lock_(std::move(lock)),
        socket_folder_(std::move(socket_folder)),
        socket_name_(std::move(socket_name)),
        listener_(std::move(listener)) {}

  ~LinuxPrimaryInstance() override {
    if (thread_.joinable()) {
      const char stop = 1;
      [[maybe_unused]] const ssize_t written = ::write(stop_write_.get(), &stop, 1);
      thread_.join();
    }
    // Still under the lock, so no newer instance's socket is removed.
    if (listener_) {
      ::unlinkat(socket_folder_.get(), socket_name_.c_str(), 0);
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
    stop_read_ = UniqueFd(pipe_ends[0]);
    stop_write_ = UniqueFd(pipe_ends[1]);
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
      UniqueFd peer(::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC));
      if (peer) {
        answer(peer.get(), handler);
      }
    }
  }

  static void answer(int peer, const StartHandler& handler) {
    if (!peer_is_same_user(peer)) {
      return;
    }
    const auto text = receive_all(peer, kMostRequestBytes, Clock::now() + kRequestTimeout);
    if (!text) {
      return;
    }
    // A start that gave up while this instance could not answer (stopped, say) has closed
    // its end and already said so: it is not acted on later.
    pollfd gone{peer, POLLOUT, 0};
    if (::poll(&gone, 1, 0) > 0 && (gone.revents & (POLLHUP | POLLERR)) != 0) {
      return;
    }
    auto start = decode_start_request(*text);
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
    send_all(peer, kAccepted, Clock::now() + kRequestTimeout);
  }

  UniqueFd lock_;
  UniqueFd socket_folder_;
  std::string socket_name_;
  UniqueFd listener_;
  UniqueFd stop_read_;
  UniqueFd stop_write_;
  std::thread thread_;
};

enum class LockOutcome { kTaken, kHeldElsewhere, kUnavailable };

// A lock on the folder itself: no file is written, and a read-only folder can be locked too.
// The folder is made owner-only, so no other user can open it to take the lock first.
LockOutcome lock_folder(const std::filesystem::path& folder, UniqueFd& lock,
                        FolderIdentity& identity, std::string& reason) {
  if (auto made = make_owner_only_folders(folder); !made) {
    reason = made.error();
    return LockOutcome::kUnavailable;
  }
  lock = UniqueFd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  struct stat info {};
  if (!lock || ::fstat(lock.get(), &info) != 0) {
    reason = system_reason(errno);
    lock.reset();
    return LockOutcome::kUnavailable;
  }
  identity = {.device = info.st_dev, .inode = info.st_ino};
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

UniqueFd bind_listener(int folder, const std::string& name) {
  // Left by an instance that was killed; the lock says none is using it now.
  ::unlinkat(folder, name.c_str(), 0);
  UniqueFd listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_un address{};
  const socklen_t size = fill_address(address, folder, name);
  if (!listener || ::bind(listener.get(), reinterpret_cast<sockaddr*>(&address), size) != 0 ||
      ::listen(listener.get(), 8) != 0) {
    report_problem("later starts cannot be heard: " + system_reason(errno));
    return {};
  }
  return listener;
}

enum class HandOver { kDone, kNobodyThere, kRefused, kOtherUser, kNoAnswer };

struct HandOverResult {
  HandOver outcome;
  pid_t peer = 0;  // the listening process, once connected
};

HandOverResult hand_over(int folder, const std::string& name, const StartRequest& start) {
  UniqueFd peer(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!peer) {
    return {HandOver::kNobodyThere};
  }
  sockaddr_un address{};
  const socklen_t size = fill_address(address, folder, name);
  // Non-blocking: an instance that accepts nothing (stopped, its queue full) makes connect
  // fail at once with EAGAIN instead of waiting for as long as it stays so.
  if (::connect(peer.get(), reinterpret_cast<sockaddr*>(&address), size) != 0 &&
      errno != EINPROGRESS) {
    return {HandOver::kNobodyThere};
  }
  const auto deadline = Clock::now() + kAnswerTimeout;
  if (!wait_for(peer.get(), POLLOUT, deadline)) {
    return {HandOver::kNoAnswer};
  }
  const auto credentials = peer_credentials(peer.get());
  if (!credentials) {
    return {HandOver::kNobodyThere};
  }
  // Someone else's program under our name gets nothing from us.
  if (credentials->uid != ::geteuid()) {
    return {HandOver::kOtherUser, credentials->pid};
  }
  if (!send_all(peer.get(), encode_start_request(start), deadline) ||
      ::shutdown(peer.get(), SHUT_WR) != 0) {
    return {Clock::now() >= deadline ? HandOver::kNoAnswer : HandOver::kNobodyThere,
            credentials->pid};
  }
  const auto answer = receive_all(peer.get(), kAccepted.size(), deadline);
  if (!answer && Clock::now() >= deadline) {
    return {HandOver::kNoAnswer, credentials->pid};
  }
  return {answer == kAccepted ? HandOver::kDone : HandOver::kRefused, credentials->pid};
}

std::string seconds(std::chrono::milliseconds duration) {
  return std::to_string(std::chrono::duration_cast<std::chrono::seconds>(duration).count()) + " s";
}

}  // namespace

std::expected<std::unique_ptr<PrimaryInstance>, std::string> claim_instance(
    std::string_view application_id, const std::filesystem::path& profile_folder,
    const StartRequest& start) {
  const std::string folder_text = profile_folder.string();
  const auto give_up_at = Clock::now() + kReachFor;
  auto socket_folder = open_socket_folder(application_id);
  while (true) {
    UniqueFd lock;
    FolderIdentity identity;
    std::string reason;
    switch (lock_folder(profile_folder, lock, identity, reason)) {
      case LockOutcome::kTaken: {
        if (!socket_folder) {
          report_problem("later starts cannot be heard: " + socket_folder.error());
          return std::make_unique<LinuxPrimaryInstance>(std::move(lock), UniqueFd(), std::string(),
                                                        UniqueFd());
        }
        const std::string name = socket_name(identity);
        UniqueFd listener = bind_listener(socket_folder->get(), name);
        return std::make_unique<LinuxPrimaryInstance>(std::move(lock), std::move(*socket_folder),
                                                      name, std::move(listener));
      }
      case LockOutcome::kUnavailable:
        // Without a lock the program still runs; the profile check says what is wrong.
        report_problem("no single-instance lock on " + folder_text + ": " + reason);
        return std::make_unique<LinuxPrimaryInstance>(UniqueFd(), UniqueFd(), std::string(),
                                                      UniqueFd());
      case LockOutcome::kHeldElsewhere:
        break;
    }
    // Who holds the lock tells what can be done: another user's process never answers us.
    const std::optional<pid_t> holder_pid = lock_holder(identity);
    const std::optional<ProcessFacts> holder =
        holder_pid ? std::optional(facts_about(*holder_pid)) : std::nullopt;
    if (holder && holder->owner && *holder->owner != ::geteuid()) {
      return std::unexpected("another user's process (" + describe(*holder) +
                             ") holds the lock on " + folder_text);
    }
    if (!socket_folder) {
      return std::unexpected("an instance holds " + folder_text +
                             " but cannot be reached: " + socket_folder.error());
    }
    const HandOverResult handed = hand_over(socket_folder->get(), socket_name(identity), start);
    switch (handed.outcome) {
      case HandOver::kDone:
        return nullptr;
      case HandOver::kRefused:
        return std::unexpected("the running instance for " + folder_text +
                               " did not take this start");
      case HandOver::kOtherUser:
        return std::unexpected("another user's process (" + describe(facts_about(handed.peer)) +
                               ") listens in place of the running instance for " + folder_text);
      case HandOver::kNoAnswer: {
        const pid_t pid = handed.peer != 0 ? handed.peer : holder_pid.value_or(0);
        const ProcessFacts peer = pid != 0 ? facts_about(pid) : ProcessFacts{};
        return std::unexpected("the running instance for " + folder_text +
                               (pid != 0 ? " (" + describe(peer) + ")" : std::string()) +
                               (peer.stopped ? " is stopped and" : "") + " did not answer within " +
                               seconds(kAnswerTimeout));
      }
      case HandOver::kNobodyThere:
        break;
    }
    if (Clock::now() >= give_up_at) {
      if (holder && holder->stopped) {
        return std::unexpected("the running instance for " + folder_text + " (" +
                               describe(*holder) + ") is stopped and cannot be reached");
      }
      return std::unexpected("an instance" +
                             (holder ? " (" + describe(*holder) + ")" : std::string()) + " holds " +
                             folder_text + " but cannot be reached");
    }
    std::this_thread::sleep_for(kRetryPause);
  }
}

}  // namespace keyvane::platform
