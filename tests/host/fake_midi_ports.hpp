#pragma once

// A port library for the MIDI service's tests: ports the test sets up, opens that the test
// can refuse, and a record of what was opened and closed, in order.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/midi_port_library.hpp"

namespace keyvane::testing {

class FakeMidiPorts final : public platform::MidiPortLibrary {
 public:
  class Connection final : public platform::MidiInputConnection {
   public:
    Connection(FakeMidiPorts& ports, platform::MidiPortEntry port,
               platform::MidiMessageHandler handler, platform::MidiPortLost lost)
        : ports_(ports),
          port_(std::move(port)),
          handler_(std::move(handler)),
          lost_(std::move(lost)) {}

    // Like a real library: the callback thread has ended when closing is done.
    ~Connection() override {
      stop_ = true;
      if (sender_.joinable()) {
        sender_.join();
      }
      ports_.forget(this);
    }

    void deliver(std::vector<std::uint8_t> message) { handler_(message); }

    // The keyboard or its MIDI system went away.
    void lose() { lost_(); }

    // Delivers note ons [0x90, i % 128, i / 128 % 128] from a thread of its own, i from 0,
    // until `count` are sent or the connection is closed.
    void deliver_from_thread(std::uint64_t count) {
      if (sender_.joinable()) {
        sender_.join();
      }
      sender_ = std::thread([this, count] {
        for (std::uint64_t i = 0; i < count && !stop_; ++i) {
          deliver(
              {0x90, static_cast<std::uint8_t>(i % 128), static_cast<std::uint8_t>(i / 128 % 128)});
        }
      });
    }

    const platform::MidiPortEntry& port() const { return port_; }

   private:
    FakeMidiPorts& ports_;
    platform::MidiPortEntry port_;
    platform::MidiMessageHandler handler_;
    platform::MidiPortLost lost_;
    std::atomic<bool> stop_{false};
    std::thread sender_;
  };

  std::vector<platform::MidiPortEntry> input_ports() override {
    std::lock_guard lock(mutex_);
    record("list");
    return ports_;
  }

  std::expected<std::unique_ptr<platform::MidiInputConnection>, platform::MidiOpenFailure> open(
      const platform::MidiPortEntry& port, platform::MidiMessageHandler handler,
      platform::MidiPortLost lost) override {
    std::lock_guard lock(mutex_);
    record("open " + port.identity);
    if (refusal_) {
      return std::unexpected(*std::exchange(refusal_, std::nullopt));
    }
    auto connection =
        std::make_unique<Connection>(*this, port, std::move(handler), std::move(lost));
    open_.push_back(connection.get());
    return connection;
  }

  void set_ports(std::vector<platform::MidiPortEntry> ports) {
    std::lock_guard lock(mutex_);
    ports_ = std::move(ports);
  }

  // The next open fails so.
  void refuse_next_open(platform::MidiOpenFailure failure) {
    std::lock_guard lock(mutex_);
    refusal_ = std::move(failure);
  }

  // The connections open now, oldest first.
  std::vector<Connection*> open_connections() {
    std::lock_guard lock(mutex_);
    return open_;
  }

  // "list", "open <identity>", "close <identity>", in the order they happened.
  std::vector<std::string> log() {
    std::lock_guard lock(mutex_);
    return log_;
  }

 private:
  void record(std::string what) { log_.push_back(std::move(what)); }

  void forget(Connection* connection) {
    std::lock_guard lock(mutex_);
    record("close " + connection->port().identity);
    std::erase(open_, connection);
  }

  std::mutex mutex_;
  std::vector<platform::MidiPortEntry> ports_;
  std::optional<platform::MidiOpenFailure> refusal_;
  std::vector<Connection*> open_;
  std::vector<std::string> log_;
};

}  // namespace keyvane::testing
