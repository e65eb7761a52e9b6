#pragma once

#include <sys/types.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace keyvane::platform::rtmidi {

// A file whose appearance says a MIDI system has come: the JACK server's socket, the ALSA
// sequencer's device.
struct AwaitedFile {
  std::string folder;
  std::string name;
};

// Runs a refresh of the port list whenever a MIDI system says something changed, and at no
// other time: one thread blocked in poll() on the systems' own announcements (the ALSA
// sequencer's System Announce port, files appearing in a folder) and on wake(), which a JACK
// client's callbacks call. An idle system wakes nothing.
class PortWatch {
 public:
  // What a refresh answers: whether the list is settled, or the system it saw appear did
  // not answer yet and the refresh should be tried again shortly.
  enum class Refreshed { kSettled, kTryAgain };

  // `refresh` runs on the watch's own thread: at once, then after each change.
  PortWatch(std::function<Refreshed()> refresh, std::vector<AwaitedFile> awaited);
  ~PortWatch();
  PortWatch(const PortWatch&) = delete;
  PortWatch& operator=(const PortWatch&) = delete;

  // Asks for a refresh; from any thread, never waits.
  void wake();

  // The JACK server's socket for the server the environment names (JACK_DEFAULT_SERVER, else
  // "default"), as the server creates it when it starts.
  static AwaitedFile jack_server_socket();

 private:
  void run();

  std::function<Refreshed()> refresh_;
  std::vector<AwaitedFile> awaited_;
  int wake_fd_ = -1;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

}  // namespace keyvane::platform::rtmidi
