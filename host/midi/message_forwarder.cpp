/*
 * Carries one port's input from the MIDI callback to a thread of its own through a ring with one
 * writer and one reader. message() fills a slot, advances written_ and posts the semaphore. run()
 * then drains the ring before it looks at the lost and stop flags, so input queued earlier still
 * goes out first.
 */
#include "midi/message_forwarder.hpp"

#include <cerrno>
#include <string>
#include <utility>

#include "diagnostics.hpp"

namespace keyvane::midi {

MessageForwarder::MessageForwarder(MidiInput input, std::string port_name)
    : input_(std::move(input)),
      port_name_(std::move(port_name)),
      queue_(std::make_unique<std::array<std::uint8_t, 3>[]>(kQueueLength)) {
  sem_init(&wake_, 0, 0);
  thread_ = std::thread([this] { run(); });
}

MessageForwarder::~MessageForwarder() {
  stopping_.store(true);
  sem_post(&wake_);
  thread_.join();
  sem_destroy(&wake_);
}

void MessageForwarder::message(std::span<const std::uint8_t> bytes) noexcept {
  if (bytes.size() < 3) {
    return;
  }
  const std::uint64_t written = written_.load(std::memory_order_relaxed);
  // With written 32770 and read 2 the difference is 32768, a full ring: slot 32770 % 32768 = 2
  // still holds an unread message.
  if (written - read_.load(std::memory_order_acquire) >= kQueueLength) {
    overflowed_.fetch_add(1, std::memory_order_relaxed);
    return;
  }
  queue_[written % kQueueLength] = {bytes[0], bytes[1], bytes[2]};
  written_.store(written + 1, std::memory_order_release);
  sem_post(&wake_);
}

void MessageForwarder::lost() noexcept {
  lost_.store(true);
  sem_post(&wake_);
}

void MessageForwarder::pass_on_queued() {
  std::uint64_t read = read_.load(std::memory_order_relaxed);
  const std::uint64_t written = written_.load(std::memory_order_acquire);
  for (; read != written; ++read) {
    input_.message(queue_[read % kQueueLength]);
    // Frees the slot only after the handler has returned, so the writer can't overwrite bytes
    // still in use.
    read_.store(read + 1, std::memory_order_release);
  }
  if (const std::uint64_t overflowed = overflowed_.exchange(0); overflowed > 0) {
    report_problem(std::to_string(overflowed) +
                   " MIDI messages dropped: they came faster than they could be passed on");
  }
}

void MessageForwarder::run() {
  for (;;) {
    while (sem_wait(&wake_) != 0 && errno == EINTR) {
    }
    pass_on_queued();
    if (lost_.load() && !lost_told_) {
      lost_told_ = true;
      input_.disconnected(port_name_);
    }
    if (stopping_.load()) {
      return;
    }
  }
}

}  // namespace keyvane::midi
