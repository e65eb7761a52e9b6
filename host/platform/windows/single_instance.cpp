// One instance per user on Windows: a named mutex, owner-only, decides which start runs; the
// running instance listens on a named pipe that only this user can open and that refuses
// other machines. A later start finds the mutex held, checks that the pipe's server is a
// process of this user, hands over its arguments there and ends. Nothing waits without a
// limit: an instance that does not answer, and a name taken by another user, are reported.
//
// The names carry the user's SID, the logon session and the profile folder's identity on its
// volume, so every user and session, and every profile folder however spelled, has an
// instance of its own.

#include "platform/single_instance.hpp"

#include <windows.h>
// After windows.h.
#include <sddl.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <future>
#include <memory>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "diagnostics.hpp"
#include "platform/start_request_message.hpp"
#include "platform/windows/instance_names.hpp"
#include "platform/windows/windows_text.hpp"

namespace keyvane::platform {
namespace {

using namespace std::chrono_literals;
using windows::system_message;
using windows::to_utf8;
using windows::to_wide;

// How long a later start keeps trying to reach an instance that holds the mutex (it may be
// just starting or just ending), and how long it waits for its answer.
constexpr auto kReachFor = 5s;
constexpr auto kRetryPause = 50ms;
constexpr auto kAnswerTimeout = 10s;
// How long the running instance waits for a later start's request.
constexpr auto kRequestTimeout = 2s;
// A start request is a few arguments; anything longer is not one of ours.
constexpr std::uint32_t kMostRequestBytes = 256 * 1024;
constexpr DWORD kPipeBuffer = 64 * 1024;
constexpr std::string_view kAccepted = "ok\n";

using Clock = std::chrono::steady_clock;

DWORD milliseconds_until(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return static_cast<DWORD>(std::max<std::int64_t>(left.count(), 0));
}

struct HandleCloser {
  void operator()(HANDLE handle) const { ::CloseHandle(handle); }
};
using UniqueHandle = std::unique_ptr<std::remove_pointer_t<HANDLE>, HandleCloser>;

UniqueHandle adopt(HANDLE handle) {
  return UniqueHandle(handle == INVALID_HANDLE_VALUE ? nullptr : handle);
}

// The user a process runs as; this process's own when `process` is the current one.
std::optional<std::vector<std::uint8_t>> token_user(HANDLE process) {
  HANDLE raw_token = nullptr;
  if (!::OpenProcessToken(process, TOKEN_QUERY, &raw_token)) {
    return std::nullopt;
  }
  const UniqueHandle token(raw_token);
  DWORD size = 0;
  ::GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
  std::vector<std::uint8_t> buffer(size);
  if (size == 0 || !::GetTokenInformation(token.get(), TokenUser, buffer.data(), size, &size)) {
    return std::nullopt;
  }
  const PSID sid = reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid;
  const auto* bytes = static_cast<const std::uint8_t*>(sid);
  return std::vector<std::uint8_t>(bytes, bytes + ::GetLengthSid(sid));
}

// Whether process `pid` runs as `user`. A process we may not even look at is not ours.
bool runs_as(ULONG pid, const std::vector<std::uint8_t>& user) {
  const UniqueHandle process(::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
  if (!process) {
    return false;
  }
  const auto owner = token_user(process.get());
  return owner && ::EqualSid(const_cast<std::uint8_t*>(owner->data()),
                             const_cast<std::uint8_t*>(user.data()));
}

std::wstring sid_text(const std::vector<std::uint8_t>& sid) {
  wchar_t* text = nullptr;
  if (!::ConvertSidToStringSidW(const_cast<std::uint8_t*>(sid.data()), &text)) {
    return {};
  }
  std::wstring copy(text);
  ::LocalFree(text);
  return copy;
}

// Only `sid` may open the object, and only it owns it.
class OwnerOnly {
 public:
  explicit OwnerOnly(const std::wstring& sid) {
    const std::wstring sddl = L"O:" + sid + L"D:P(A;;GA;;;" + sid + L")";
    ::ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1,
                                                           &descriptor_, nullptr);
    attributes_.lpSecurityDescriptor = descriptor_;
  }
  ~OwnerOnly() { ::LocalFree(descriptor_); }
  OwnerOnly(const OwnerOnly&) = delete;
  OwnerOnly& operator=(const OwnerOnly&) = delete;

  bool valid() const { return descriptor_ != nullptr; }
  SECURITY_ATTRIBUTES* attributes() { return &attributes_; }

 private:
  PSECURITY_DESCRIPTOR descriptor_ = nullptr;
  SECURITY_ATTRIBUTES attributes_{sizeof(SECURITY_ATTRIBUTES), nullptr, FALSE};
};

// The profile folder as its volume knows it, made when missing: the same folder reached
// through a link, or under another spelling, is the same instance.
std::expected<std::wstring, std::string> folder_identity(const std::filesystem::path& folder) {
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) {
    return std::unexpected(error.message());
  }
  const UniqueHandle opened = adopt(::CreateFileW(
      folder.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  BY_HANDLE_FILE_INFORMATION info{};
  if (!opened || !::GetFileInformationByHandle(opened.get(), &info)) {
    return std::unexpected(system_message(::GetLastError()));
  }
  std::array<wchar_t, 64> text{};
  std::swprintf(text.data(), text.size(), L"%08lx-%08lx%08lx", info.dwVolumeSerialNumber,
                info.nFileIndexHigh, info.nFileIndexLow);
  return std::wstring(text.data());
}

// One overlapped read or write, given up at the deadline or when `stop` is set.
enum class Io { kDone, kTimedOut, kFailed };

Io transfer(HANDLE pipe, bool write, void* data, DWORD size, DWORD& moved,
            Clock::time_point deadline, HANDLE stop = nullptr) {
  moved = 0;
  const UniqueHandle event(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
  if (!event) {
    return Io::kFailed;
  }
  OVERLAPPED overlapped{};
  overlapped.hEvent = event.get();
  const BOOL started = write ? ::WriteFile(pipe, data, size, nullptr, &overlapped)
                             : ::ReadFile(pipe, data, size, nullptr, &overlapped);
  if (!started && ::GetLastError() != ERROR_IO_PENDING) {
    return Io::kFailed;
  }
  const std::array<HANDLE, 2> waited{event.get(), stop};
  const DWORD woke = ::WaitForMultipleObjects(stop != nullptr ? 2 : 1, waited.data(), FALSE,
                                              milliseconds_until(deadline));
  if (woke != WAIT_OBJECT_0) {
    ::CancelIoEx(pipe, &overlapped);
    ::GetOverlappedResult(pipe, &overlapped, &moved, TRUE);
    return Io::kTimedOut;
  }
  return ::GetOverlappedResult(pipe, &overlapped, &moved, FALSE) ? Io::kDone : Io::kFailed;
}

Io transfer_all(HANDLE pipe, bool write, char* data, std::size_t size, Clock::time_point deadline,
                HANDLE stop = nullptr) {
  while (size > 0) {
    DWORD moved = 0;
    const Io io = transfer(pipe, write, data, static_cast<DWORD>(size), moved, deadline, stop);
    if (io != Io::kDone) {
      return io;
    }
    if (moved == 0) {
      return Io::kFailed;
    }
    data += moved;
    size -= moved;
  }
  return Io::kDone;
}

// Length-prefixed (four bytes, little-endian), so the reader knows when it has all of it.
std::string encode(const StartRequest& start) {
  std::string body = encode_start_request(start);
  const auto length = static_cast<std::uint32_t>(body.size());
  std::string framed;
  for (int shift = 0; shift < 32; shift += 8) {
    framed.push_back(static_cast<char>((length >> shift) & 0xff));
  }
  return framed + body;
}

// Owns a mutex on a thread of its own. A mutex belongs to the thread that took it, and takes
// again at once for it; the caller's thread may end, or claim a second time.
class MutexHolder {
 public:
  MutexHolder() = default;
  MutexHolder(const MutexHolder&) = delete;
  MutexHolder& operator=(const MutexHolder&) = delete;
  ~MutexHolder() {
    if (thread_.joinable()) {
      ::SetEvent(release_.get());
      thread_.join();
    }
  }

  // True if the mutex was free (or left by a program that ended without letting it go) and
  // is now held until this object goes.
  bool take(HANDLE mutex) {
    release_.reset(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!release_) {
      return false;
    }
    std::promise<bool> taken;
    std::future<bool> outcome = taken.get_future();
    thread_ = std::thread([mutex, release = release_.get(), taken = std::move(taken)]() mutable {
      const DWORD got = ::WaitForSingleObject(mutex, 0);
      const bool owned = got == WAIT_OBJECT_0 || got == WAIT_ABANDONED;
      taken.set_value(owned);
      if (owned) {
        ::WaitForSingleObject(release, INFINITE);
        ::ReleaseMutex(mutex);
      }
    });
    if (!outcome.get()) {
      thread_.join();
      return false;
    }
    return true;
  }

 private:
  UniqueHandle release_;
  std::thread thread_;
};

class WindowsPrimaryInstance final : public PrimaryInstance {
 public:
  WindowsPrimaryInstance(UniqueHandle mutex, std::unique_ptr<MutexHolder> holder, UniqueHandle pipe,
                         std::vector<std::uint8_t> user)
      : mutex_(std::move(mutex)),
        holder_(std::move(holder)),
        pipe_(std::move(pipe)),
        user_(std::move(user)) {}

  ~WindowsPrimaryInstance() override {
    if (thread_.joinable()) {
      ::SetEvent(stop_.get());
      thread_.join();
    }
    // The pipe goes before the mutex: whoever takes the mutex next can make the pipe anew.
    pipe_.reset();
    holder_.reset();
  }

  void listen(StartHandler handler) override {
    if (!pipe_ || thread_.joinable()) {
      return;
    }
    stop_.reset(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!stop_) {
      report_problem("later starts cannot be heard: " + system_message(::GetLastError()));
      return;
    }
    thread_ = std::thread([this, handler = std::move(handler)] { serve(handler); });
  }

 private:
  void serve(const StartHandler& handler) {
    while (true) {
      const UniqueHandle event(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
      OVERLAPPED overlapped{};
      overlapped.hEvent = event.get();
      bool connected = ::ConnectNamedPipe(pipe_.get(), &overlapped) != FALSE;
      const DWORD error = connected ? ERROR_SUCCESS : ::GetLastError();
      if (error == ERROR_PIPE_CONNECTED) {
        connected = true;
      } else if (error == ERROR_IO_PENDING) {
        const std::array<HANDLE, 2> waited{event.get(), stop_.get()};
        if (::WaitForMultipleObjects(2, waited.data(), FALSE, INFINITE) != WAIT_OBJECT_0) {
          ::CancelIoEx(pipe_.get(), &overlapped);
          DWORD ignored = 0;
          ::GetOverlappedResult(pipe_.get(), &overlapped, &ignored, TRUE);
          return;
        }
        DWORD ignored = 0;
        connected = ::GetOverlappedResult(pipe_.get(), &overlapped, &ignored, FALSE) != FALSE;
      } else if (error != ERROR_NO_DATA && !connected) {
        report_problem("later starts cannot be heard: " + system_message(error));
        return;
      }
      if (connected) {
        answer(handler);
      }
      ::DisconnectNamedPipe(pipe_.get());
      if (::WaitForSingleObject(stop_.get(), 0) == WAIT_OBJECT_0) {
        return;
      }
    }
  }

  void answer(const StartHandler& handler) {
    // Only this user may hand us a start.
    ULONG client = 0;
    if (!::GetNamedPipeClientProcessId(pipe_.get(), &client) || !runs_as(client, user_)) {
      return;
    }
    const auto deadline = Clock::now() + kRequestTimeout;
    std::array<char, 4> prefix{};
    if (transfer_all(pipe_.get(), false, prefix.data(), prefix.size(), deadline, stop_.get()) !=
        Io::kDone) {
      return;
    }
    std::uint32_t length = 0;
    for (int index = 3; index >= 0; --index) {
      length = (length << 8) | static_cast<std::uint8_t>(prefix[static_cast<std::size_t>(index)]);
    }
    if (length > kMostRequestBytes) {
      return;
    }
    std::string text(length, '\0');
    if (transfer_all(pipe_.get(), false, text.data(), text.size(), deadline, stop_.get()) !=
        Io::kDone) {
      return;
    }
    // A start that gave up while this instance could not answer has closed its end and
    // already said so: it is not acted on later.
    DWORD waiting = 0;
    if (!::PeekNamedPipe(pipe_.get(), nullptr, 0, nullptr, &waiting, nullptr)) {
      return;
    }
    auto start = decode_start_request(text);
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
    std::string accepted(kAccepted);
    if (transfer_all(pipe_.get(), true, accepted.data(), accepted.size(),
                     Clock::now() + kRequestTimeout, stop_.get()) != Io::kDone) {
      return;
    }
    // Disconnecting drops what the client has not read yet: wait until it has closed.
    char rest = 0;
    DWORD moved = 0;
    transfer(pipe_.get(), false, &rest, 1, moved, Clock::now() + kRequestTimeout, stop_.get());
  }

  UniqueHandle mutex_;
  std::unique_ptr<MutexHolder> holder_;  // after the mutex: lets it go before it is closed
  UniqueHandle pipe_;
  std::vector<std::uint8_t> user_;
  UniqueHandle stop_;
  std::thread thread_;
};

std::unique_ptr<PrimaryInstance> unlocked_instance() {
  return std::make_unique<WindowsPrimaryInstance>(UniqueHandle(), nullptr, UniqueHandle(),
                                                  std::vector<std::uint8_t>());
}

enum class HandOver { kDone, kNobodyThere, kRefused, kOtherUser, kNoAnswer };

struct HandOverResult {
  HandOver outcome;
  ULONG peer = 0;  // the listening process, once connected
};

HandOverResult hand_over(const std::wstring& name, const StartRequest& start,
                         const std::vector<std::uint8_t>& user, Clock::time_point give_up_at) {
  UniqueHandle pipe;
  while (!pipe) {
    // Identification only: the server may learn who we are, never act as us.
    pipe = adopt(::CreateFileW(
        name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
        FILE_FLAG_OVERLAPPED | SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION, nullptr));
    if (pipe) {
      break;
    }
    const DWORD error = ::GetLastError();
    if (error == ERROR_ACCESS_DENIED) {
      return {HandOver::kOtherUser};
    }
    // Busy with another start: wait for it, as long as an answer would take.
    if (error != ERROR_PIPE_BUSY ||
        !::WaitNamedPipeW(name.c_str(), milliseconds_until(Clock::now() + kAnswerTimeout))) {
      return {Clock::now() >= give_up_at && error == ERROR_PIPE_BUSY ? HandOver::kNoAnswer
                                                                     : HandOver::kNobodyThere};
    }
  }
  ULONG server = 0;
  if (!::GetNamedPipeServerProcessId(pipe.get(), &server)) {
    return {HandOver::kNobodyThere};
  }
  // Someone else's program under our name gets nothing from us.
  if (!runs_as(server, user)) {
    return {HandOver::kOtherUser, server};
  }
  const auto deadline = Clock::now() + kAnswerTimeout;
  std::string request = encode(start);
  switch (transfer_all(pipe.get(), true, request.data(), request.size(), deadline)) {
    case Io::kDone:
      break;
    case Io::kTimedOut:
      return {HandOver::kNoAnswer, server};
    case Io::kFailed:
      return {HandOver::kNobodyThere, server};
  }
  std::string answer(kAccepted.size(), '\0');
  switch (transfer_all(pipe.get(), false, answer.data(), answer.size(), deadline)) {
    case Io::kDone:
      return {answer == kAccepted ? HandOver::kDone : HandOver::kRefused, server};
    case Io::kTimedOut:
      return {HandOver::kNoAnswer, server};
    case Io::kFailed:
      return {HandOver::kRefused, server};
  }
  return {HandOver::kRefused, server};
}

std::string process_text(ULONG pid) {
  return pid != 0 ? " (process " + std::to_string(pid) + ")" : std::string();
}

std::string seconds(std::chrono::milliseconds duration) {
  return std::to_string(std::chrono::duration_cast<std::chrono::seconds>(duration).count()) + " s";
}

}  // namespace

namespace windows {

std::expected<InstanceNames, std::string> instance_names(
    std::string_view application_id, const std::filesystem::path& profile_folder) {
  const auto user = token_user(::GetCurrentProcess());
  const std::wstring sid = user ? sid_text(*user) : std::wstring();
  if (sid.empty()) {
    return std::unexpected(system_message(::GetLastError()));
  }
  const auto identity = folder_identity(profile_folder);
  if (!identity) {
    return std::unexpected(identity.error());
  }
  // Local\ keeps the mutex to this logon session, but pipe names are machine-wide: the
  // session's number keeps a start from reaching the same user's window in another session.
  DWORD session = 0;
  ::ProcessIdToSessionId(::GetCurrentProcessId(), &session);
  const std::wstring key =
      to_wide(application_id) + L"-" + sid + L"-" + std::to_wstring(session) + L"-" + *identity;
  return InstanceNames{.mutex = L"Local\\" + key, .pipe = L"\\\\.\\pipe\\" + key};
}

}  // namespace windows

std::expected<std::unique_ptr<PrimaryInstance>, std::string> claim_instance(
    std::string_view application_id, const std::filesystem::path& profile_folder,
    const StartRequest& start) {
  const std::string folder_text = to_utf8(profile_folder.wstring());
  const auto user = token_user(::GetCurrentProcess());
  const std::wstring sid = user ? sid_text(*user) : std::wstring();
  const auto names = windows::instance_names(application_id, profile_folder);
  if (!names) {
    // Without a lock the program still runs; the profile check says what is wrong.
    report_problem("no single-instance lock on " + folder_text + ": " + names.error());
    return unlocked_instance();
  }
  const std::wstring& mutex_name = names->mutex;
  const std::wstring& pipe_name = names->pipe;
  OwnerOnly owner_only(sid);
  if (!owner_only.valid()) {
    report_problem("no single-instance lock on " + folder_text + ": " +
                   system_message(::GetLastError()));
    return unlocked_instance();
  }

  const auto give_up_at = Clock::now() + kReachFor;
  while (true) {
    UniqueHandle mutex(::CreateMutexW(owner_only.attributes(), FALSE, mutex_name.c_str()));
    if (!mutex) {
      const DWORD error = ::GetLastError();
      if (error == ERROR_ACCESS_DENIED) {
        return std::unexpected("another user holds the instance lock for " + folder_text);
      }
      report_problem("no single-instance lock on " + folder_text + ": " + system_message(error));
      return unlocked_instance();
    }
    // Ownership, not existence, decides: a later start holds the mutex open for a moment too,
    // and one left by a program that crashed comes back abandoned.
    auto holder = std::make_unique<MutexHolder>();
    if (holder->take(mutex.get())) {
      UniqueHandle pipe = adopt(::CreateNamedPipeW(
          pipe_name.c_str(),
          PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
          PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1,
          kPipeBuffer, kPipeBuffer, 0, owner_only.attributes()));
      if (!pipe) {
        report_problem("later starts cannot be heard: " + system_message(::GetLastError()));
      }
      return std::make_unique<WindowsPrimaryInstance>(std::move(mutex), std::move(holder),
                                                      std::move(pipe), *user);
    }
    mutex.reset();

    const HandOverResult handed = hand_over(pipe_name, start, *user, give_up_at);
    switch (handed.outcome) {
      case HandOver::kDone:
        return nullptr;
      case HandOver::kRefused:
        return std::unexpected("the running instance for " + folder_text +
                               " did not take this start");
      case HandOver::kOtherUser:
        return std::unexpected("another user's process" + process_text(handed.peer) +
                               " listens in place of the running instance for " + folder_text);
      case HandOver::kNoAnswer:
        return std::unexpected("the running instance for " + folder_text +
                               process_text(handed.peer) + " did not answer within " +
                               seconds(kAnswerTimeout));
      case HandOver::kNobodyThere:
        break;
    }
    if (Clock::now() >= give_up_at) {
      return std::unexpected("an instance holds " + folder_text + " but cannot be reached");
    }
    std::this_thread::sleep_for(kRetryPause);
  }
}

}  // namespace keyvane::platform
