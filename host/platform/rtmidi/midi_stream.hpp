#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace keyvane::platform {

// Splits the bytes of incoming MIDI events into messages as the MIDI byte stream defines them:
// running status (a data byte after a channel message starts another message of that status,
// also in a later event), realtime bytes (0xF8 and up) as messages of their own wherever they
// come, and system-exclusive messages ended by 0xF7. A broken source may never send that end:
// a new status byte ends an unfinished system-exclusive message, and so does the end of the
// event that began it, so the input never stays swallowed by it. A message cut short by the
// end of its event or by a new status byte is dropped.
//
// Allocation-free and lock-free, for the MIDI system's realtime thread. A message is handed
// on as its first bytes, at most three: all a system-exclusive message is forwarded by.
class MidiStreamParser {
 public:
  template <class Deliver>
  void event(std::span<const std::uint8_t> bytes, Deliver&& deliver) {
    for (const std::uint8_t byte : bytes) {
      take(byte, deliver);
    }
    if (in_sysex_) {
      in_sysex_ = false;
      deliver(head());
    }
    size_ = 0;
  }

 private:
  static constexpr std::uint8_t kSysexStart = 0xF0;
  static constexpr std::uint8_t kSysexEnd = 0xF7;
  static constexpr std::uint8_t kFirstRealtime = 0xF8;

  // The data bytes that follow a status byte.
  static std::size_t data_bytes(std::uint8_t status) {
    if (status < 0xC0 || (status >= 0xE0 && status < 0xF0) || status == 0xF2) {
      return 2;
    }
    if (status < 0xE0 || status == 0xF1 || status == 0xF3) {
      return 1;
    }
    return 0;
  }

  std::span<const std::uint8_t> head() const { return {bytes_.data(), size_ < 3 ? size_ : 3}; }

  void append(std::uint8_t byte) {
    if (size_ < bytes_.size()) {
      bytes_[size_] = byte;
    }
    ++size_;
  }

  template <class Deliver>
  void start(std::uint8_t status, Deliver& deliver) {
    size_ = 0;
    append(status);
    expected_ = 1 + data_bytes(status);
    complete_if_done(deliver);
  }

  template <class Deliver>
  void complete_if_done(Deliver& deliver) {
    if (size_ == expected_) {
      deliver(head());
      size_ = 0;
    }
  }

  template <class Deliver>
  void take(std::uint8_t byte, Deliver& deliver) {
    if (byte >= kFirstRealtime) {
      const std::uint8_t single[1] = {byte};
      deliver(std::span<const std::uint8_t>(single));
      return;
    }
    if (in_sysex_) {
      if (byte < 0x80 || byte == kSysexEnd) {
        append(byte);
        if (byte == kSysexEnd) {
          in_sysex_ = false;
          deliver(head());
          size_ = 0;
        }
        return;
      }
      // Unfinished: what came so far is the message; the new status byte starts the next.
      in_sysex_ = false;
      deliver(head());
      size_ = 0;
    }
    if (byte >= 0x80) {
      if (byte == kSysexStart) {
        running_ = 0;
        size_ = 0;
        append(byte);
        in_sysex_ = true;
      } else if (byte == kSysexEnd) {
        // An end without a start: nothing to end.
        running_ = 0;
        size_ = 0;
      } else {
        // System common messages cancel running status; channel messages set it.
        running_ = byte < 0xF0 ? byte : 0;
        start(byte, deliver);
      }
      return;
    }
    if (size_ > 0) {
      append(byte);
      complete_if_done(deliver);
    } else if (running_ != 0) {
      start(running_, deliver);
      append(byte);
      complete_if_done(deliver);
    }
    // A data byte with no status to belong to is dropped.
  }

  std::array<std::uint8_t, 3> bytes_{};
  std::size_t size_ = 0;
  std::size_t expected_ = 0;
  std::uint8_t running_ = 0;
  bool in_sysex_ = false;
};

}  // namespace keyvane::platform
