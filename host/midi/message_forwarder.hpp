#pragma once

#include <semaphore.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <thread>

namespace keyvane::midi {

// Where an open port's input goes, called on the forwarder's own thread, one call at a time.
struct MidiInput {
  // A message's first three bytes.
  std::function<void(const std::array<std::uint8_t, 3>& bytes)> message;
  // The port, or its MIDI system, went away; with the port's name.
  std::function<void(const std::string& port_name)> disconnected;
};

// Passes one open port's input on. The MIDI system calls message() on its realtime thread,
// which must never wait: a message goes into a lock-free queue of this connection's own, and
// a thread of the forwarder's hands it on from there with its first three bytes. Messages of
// fewer than three bytes (program change, clock, active sensing, ...) go nowhere. Should that
// thread fall a whole queue behind, the newest messages are dropped, counted and reported
// once.
class MessageForwarder {
 public:
  static constexpr std::size_t kQueueLength = 1 << 15;

  MessageForwarder(MidiInput input, std::string port_name);
  ~MessageForwarder();
  MessageForwarder(const MessageForwarder&) = delete;
  MessageForwarder& operator=(const MessageForwarder&) = delete;

  // One message from the port. Never waits and never allocates.
  void message(std::span<const std::uint8_t> bytes) noexcept;

  // The port or its system went away: once what came before has been passed on, that is
  // passed on too, once. From any thread; never waits.
  void lost() noexcept;

 private:
  void run();
  void pass_on_queued();

  MidiInput input_;
  std::string port_name_;
  std::unique_ptr<std::array<std::uint8_t, 3>[]> queue_;
  // Counts of messages ever written and read; the queue holds those in between.
  std::atomic<std::uint64_t> written_{0};
  std::atomic<std::uint64_t> read_{0};
  std::atomic<std::uint64_t> overflowed_{0};
  std::atomic<bool> lost_{false};
  std::atomic<bool> stopping_{false};
  bool lost_told_ = false;
  // Posting a semaphore never blocks, unlike waking a thread through a mutex.
  sem_t wake_{};
  std::thread thread_;
};

}  // namespace keyvane::midi
