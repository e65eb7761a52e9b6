#include "platform/rtmidi/port_watch.hpp"

#include <alsa/asoundlib.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <utility>

#include "diagnostics.hpp"
#include "platform/rtmidi/port_names.hpp"

namespace keyvane::platform::rtmidi {
namespace {

// A system seen appearing that does not answer yet is asked again this often, this many
// times (the JACK server makes its socket a moment before it takes clients).
constexpr int kRetryAfterMs = 100;
constexpr int kRetries = 30;

// A client of the ALSA sequencer subscribed to its System Announce port, which tells of every
// client and port that comes, goes or changes. Its own port takes nothing from others and is
// not offered to them.
class AlsaAnnouncements {
 public:
  static std::unique_ptr<AlsaAnnouncements> open() {
    snd_seq_t* sequencer = nullptr;
    if (snd_seq_open(&sequencer, "default", SND_SEQ_OPEN_INPUT, SND_SEQ_NONBLOCK) != 0) {
      return nullptr;
    }
    const std::string name(kClientName);
    snd_seq_set_client_name(sequencer, name.c_str());
    const int port = snd_seq_create_simple_port(sequencer, name.c_str(),
                                                SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_NO_EXPORT,
                                                SND_SEQ_PORT_TYPE_APPLICATION);
    if (port < 0 || snd_seq_connect_from(sequencer, port, SND_SEQ_CLIENT_SYSTEM,
                                         SND_SEQ_PORT_SYSTEM_ANNOUNCE) < 0) {
      report_problem(
          "ALSA sequencer: its announcements cannot be heard; keyboards plugged in "
          "or out will not be seen until the program starts again");
      snd_seq_close(sequencer);
      return nullptr;
    }
    return std::unique_ptr<AlsaAnnouncements>(new AlsaAnnouncements(sequencer));
  }

  ~AlsaAnnouncements() { snd_seq_close(sequencer_); }
  AlsaAnnouncements(const AlsaAnnouncements&) = delete;
  AlsaAnnouncements& operator=(const AlsaAnnouncements&) = delete;

  void add_descriptors(std::vector<pollfd>& descriptors) const {
    const int count = snd_seq_poll_descriptors_count(sequencer_, POLLIN);
    const std::size_t first = descriptors.size();
    descriptors.resize(first + static_cast<std::size_t>(std::max(count, 0)));
    snd_seq_poll_descriptors(sequencer_, descriptors.data() + first,
                             static_cast<unsigned>(std::max(count, 0)), POLLIN);
  }

  // Reads every announcement waiting; which one it was does not matter, the list is read anew.
  void drain() {
    for (;;) {
      snd_seq_event_t* event = nullptr;
      const int result = snd_seq_event_input(sequencer_, &event);
      // -ENOSPC: announcements were lost to a full buffer, which is emptied; read on.
      if (result < 0 && result != -ENOSPC) {
        return;
      }
    }
  }

 private:
  explicit AlsaAnnouncements(snd_seq_t* sequencer) : sequencer_(sequencer) {}
  snd_seq_t* sequencer_;
};

// Files appearing in folders, through inotify. Folders that do not exist are not watched.
class FolderWatch {
 public:
  explicit FolderWatch(const std::vector<AwaitedFile>& awaited)
      : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    if (fd_ < 0) {
      report_problem(std::string("MIDI: cannot watch for a MIDI system starting: ") +
                     std::strerror(errno));
      return;
    }
    for (const AwaitedFile& file : awaited) {
      const int watch = inotify_add_watch(fd_, file.folder.c_str(), IN_CREATE | IN_MOVED_TO);
      if (watch >= 0) {
        awaited_.emplace(watch, file.name);
      }
    }
  }
  ~FolderWatch() {
    if (fd_ >= 0) {
      close(fd_);
    }
  }
  FolderWatch(const FolderWatch&) = delete;
  FolderWatch& operator=(const FolderWatch&) = delete;

  int fd() const { return awaited_.empty() ? -1 : fd_; }

  // Reads every event waiting; true when an awaited file appeared.
  bool drain() {
    bool appeared = false;
    alignas(inotify_event) std::array<char, 4096> buffer{};
    for (;;) {
      const ssize_t length = read(fd_, buffer.data(), buffer.size());
      if (length <= 0) {
        return appeared;
      }
      for (ssize_t at = 0; at < length;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer.data() + at);
        const auto found = awaited_.find(event->wd);
        if (event->len > 0 && found != awaited_.end() && found->second == event->name) {
          appeared = true;
        }
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
  }

 private:
  int fd_;
  std::map<int, std::string> awaited_;
};

}  // namespace

PortWatch::PortWatch(std::function<Refreshed()> refresh, std::vector<AwaitedFile> awaited)
    : refresh_(std::move(refresh)),
      awaited_(std::move(awaited)),
      wake_fd_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {
  if (wake_fd_ < 0) {
    report_problem(std::string("MIDI: cannot make the port watch's wake-up: ") +
                   std::strerror(errno));
  }
  thread_ = std::thread([this] { run(); });
}

PortWatch::~PortWatch() {
  stopping_ = true;
  wake();
  thread_.join();
  if (wake_fd_ >= 0) {
    close(wake_fd_);
  }
}

void PortWatch::wake() {
  if (wake_fd_ >= 0) {
    const std::uint64_t one = 1;
    // A full counter already wakes the watch.
    [[maybe_unused]] const ssize_t written = write(wake_fd_, &one, sizeof one);
  }
}

AwaitedFile PortWatch::jack_server_socket() {
  const char* server = std::getenv("JACK_DEFAULT_SERVER");
  const std::string name = server != nullptr && *server != '\0' ? server : "default";
  return {"/dev/shm", "jack_" + name + "_" + std::to_string(getuid()) + "_0"};
}

void PortWatch::run() {
  pthread_setname_np(pthread_self(), "midi-port-watch");
  auto announcements = AlsaAnnouncements::open();
  FolderWatch folders(awaited_);
  int retries_left = refresh_() == Refreshed::kTryAgain ? kRetries : 0;
  while (!stopping_) {
    std::vector<pollfd> descriptors{{.fd = wake_fd_, .events = POLLIN, .revents = 0}};
    if (folders.fd() >= 0) {
      descriptors.push_back({.fd = folders.fd(), .events = POLLIN, .revents = 0});
    }
    if (announcements) {
      announcements->add_descriptors(descriptors);
    }
    const int ready =
        poll(descriptors.data(), descriptors.size(), retries_left > 0 ? kRetryAfterMs : -1);
    if (ready < 0) {
      if (errno == EINTR) {
        continue;
      }
      report_problem(std::string("MIDI: the port watch stopped: ") + std::strerror(errno));
      return;
    }
    if (stopping_) {
      return;
    }
    std::uint64_t count = 0;
    [[maybe_unused]] const ssize_t read_count = read(wake_fd_, &count, sizeof count);
    const bool appeared = folders.fd() >= 0 && folders.drain();
    if (announcements) {
      announcements->drain();
    } else if (appeared) {
      // The sequencer's device may be what appeared.
      announcements = AlsaAnnouncements::open();
    }
    if (ready == 0) {
      --retries_left;
    }
    if (refresh_() == Refreshed::kSettled) {
      retries_left = 0;
    } else if (ready > 0) {
      retries_left = kRetries;
    }
  }
}

}  // namespace keyvane::platform::rtmidi
