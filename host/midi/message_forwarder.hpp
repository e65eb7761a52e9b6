#pragma once

#include <semaphore.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <span>
#include <string>
#include <string_view>
#include <thread>

namespace keyvane::midi {

inline constexpr std::string_view kMidiMessageEvent = "midi-message";
// The open port, or its MIDI system, went away; the payload is the port's name.
inline constexpr std::string_view kMidiDisconnectedEvent = "midi-disconnected";

// Emits an event to the page from any thread; the window shell's emit.
using EmitEvent =
    std::function<std::expected<void, std::string>(std::string_view event, const nlohmann::json&)>;

// Passes one open port's input on to the page. The MIDI system calls message() on its
// realtime thread, which must never wait: a message goes into a lock-free queue of this
// connection's own, and a thread of the forwarder's emits it from there as "midi-message"
// with its first three bytes. Messages of fewer than three bytes (program change, clock,
// active sensing, ...) go nowhere. Should that thread fall a whole queue behind, the newest
// messages are dropped, counted and reported once.
class MessageForwarder {
 public:
  static constexpr std::size_t kQueueLength = 1 << 15;

  MessageForwarder(EmitEvent emit, std::string port_name);
  ~MessageForwarder();
  MessageForwarder(const MessageForwarder&) = delete;
  MessageForwarder& operator=(const MessageForwarder&) = delete;

  // One message from the port. Never waits and never allocates.
  void message(std::span<const std::uint8_t> bytes) noexcept;

  // The port or its system went away: once what came before has been passed on, the page
  // hears "midi-disconnected", once. From any thread; never waits.
  void lost() noexcept;

 private:
  void run();
  void pass_on_queued();

  EmitEvent emit_;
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
