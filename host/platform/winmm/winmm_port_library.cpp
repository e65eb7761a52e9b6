// Windows port library: the midiIn functions with a callback function. Short messages come
// packed into the callback's first parameter; system-exclusive input comes through buffers
// that the system fills and hands back, each passed on as it is and then given back again.

#include "platform/winmm/winmm_port_library.hpp"

// mmddk.h needs the types of the two headers above.
#include <mmddk.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <expected>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "diagnostics.hpp"
#include "platform/windows/windows_text.hpp"

namespace keyvane::platform::winmm {
namespace {

using Kind = MidiOpenFailure::Kind;

std::unexpected<MidiOpenFailure> failure(Kind kind) {
  return std::unexpected(MidiOpenFailure{
      .kind = kind, .system = MidiSystem::kWindowsMultimedia, .message = {}, .code = 0});
}

// Drivers write what they like into names: a surrogate without its pair becomes U+FFFD.
std::string utf8_from_utf16(std::span<const WCHAR> units) {
  return windows::to_utf8(std::wstring_view(units.data(), units.size()));
}

// The units before the first NUL; all of them when there is none.
std::span<const WCHAR> up_to_nul(std::span<const WCHAR> units) {
  return units.first(static_cast<std::size_t>(std::ranges::find(units, L'\0') - units.begin()));
}

// The device-number form of a handle, which device queries take in its place.
HMIDIIN device_handle(UINT device) {
  return reinterpret_cast<HMIDIIN>(static_cast<UINT_PTR>(device));
}

// Interface paths are a few hundred bytes; a driver that asks for more is not believed.
constexpr ULONG kMaxPathBytes = 64 * 1024;

// The device's interface path, which tells two devices of one name apart.
std::optional<std::string> interface_path(const Driver& driver, UINT device) {
  ULONG size = 0;
  if (driver.midiInMessage(device_handle(device), DRV_QUERYDEVICEINTERFACESIZE,
                           reinterpret_cast<DWORD_PTR>(&size), 0) != MMSYSERR_NOERROR ||
      size > kMaxPathBytes) {
    return std::nullopt;
  }
  // In bytes with the closing NUL; the extra units keep an odd or unterminated answer in bounds.
  std::vector<WCHAR> path(size / sizeof(WCHAR) + 2, L'\0');
  if (driver.midiInMessage(device_handle(device), DRV_QUERYDEVICEINTERFACE,
                           reinterpret_cast<DWORD_PTR>(path.data()), size) != MMSYSERR_NOERROR) {
    return std::nullopt;
  }
  return utf8_from_utf16(up_to_nul(path));
}

struct Device {
  UINT number;
  MidiPortEntry port;
};

// The devices that answer for their capabilities and their path, in device-number order;
// the others are left out without a gap.
std::vector<Device> readable_devices(const Driver& driver) {
  std::vector<Device> devices;
  const UINT count = driver.midiInGetNumDevs();
  for (UINT number = 0; number < count; ++number) {
    MIDIINCAPSW caps{};
    if (driver.midiInGetDevCapsW(number, &caps, sizeof caps) != MMSYSERR_NOERROR) {
      continue;
    }
    auto path = interface_path(driver, number);
    if (!path) {
      continue;
    }
    devices.push_back({number, {utf8_from_utf16(up_to_nul(caps.szPname)), std::move(*path)}});
  }
  return devices;
}

// A short message's length from its status byte; none for a data byte, since running status
// is not expanded.
std::size_t short_message_length(std::uint8_t status) {
  if (status < 0x80) {
    return 0;
  }
  if (status < 0xC0 || (status >= 0xE0 && status < 0xF0) || status == 0xF2) {
    return 3;
  }
  if (status < 0xE0 || status == 0xF1 || status == 0xF3) {
    return 2;
  }
  return 1;
}

void report_failed(const char* call, MMRESULT result) {
  report_problem("closing the Windows MM MIDI input port: " + std::string(call) + " failed (" +
                 std::to_string(result) + ")");
}

// What the system's callback reaches: the handler and the buffers. It must stay where it is
// until the device has closed and every buffer is back.
class Receiver {
 public:
  Receiver(const Driver& driver, MidiMessageHandler handler, MidiPortLost lost)
      : driver_(driver), handler_(std::move(handler)), lost_(std::move(lost)) {}
  Receiver(const Receiver&) = delete;
  Receiver& operator=(const Receiver&) = delete;

  std::expected<void, MidiOpenFailure> open(UINT device) {
    HMIDIIN input = nullptr;
    const MMRESULT opened =
        driver_.midiInOpen(&input, device, reinterpret_cast<DWORD_PTR>(&Receiver::on_input),
                           reinterpret_cast<DWORD_PTR>(this), CALLBACK_FUNCTION);
    if (opened == MMSYSERR_ALLOCATED) {
      return failure(Kind::kDeviceAllocated);
    }
    if (opened != MMSYSERR_NOERROR) {
      return failure(Kind::kDeviceNotOpened);
    }
    input_ = input;
    for (std::size_t i = 0; i < kSysexBufferCount; ++i) {
      MIDIHDR& header = headers_[i];
      header = MIDIHDR{};
      header.lpData = buffers_[i].data();
      header.dwBufferLength = kSysexBufferSize;
      if (driver_.midiInPrepareHeader(input_, &header, sizeof header) != MMSYSERR_NOERROR) {
        return failure(Kind::kBufferNotPrepared);
      }
      prepared_[i] = true;
      if (driver_.midiInAddBuffer(input_, &header, sizeof header) != MMSYSERR_NOERROR) {
        return failure(Kind::kBufferNotAdded);
      }
    }
    if (driver_.midiInStart(input_) != MMSYSERR_NOERROR) {
      return failure(Kind::kNotStarted);
    }
    return {};
  }

  // From any state that open() left. True when the device has closed with every buffer
  // back, so that the system will not call in again or write into a buffer.
  bool close() {
    if (input_ == nullptr) {
      return true;
    }
    // A buffer handed on now stays with us: what the reset returns must not be given back.
    closing_.store(true);
    while (giving_back_.load() != 0) {
      std::this_thread::yield();
    }
    if (const MMRESULT result = driver_.midiInReset(input_); result != MMSYSERR_NOERROR) {
      report_failed("midiInReset", result);
    }
    if (const MMRESULT result = driver_.midiInStop(input_); result != MMSYSERR_NOERROR) {
      report_failed("midiInStop", result);
    }
    bool buffers_back = true;
    for (std::size_t i = 0; i < kSysexBufferCount; ++i) {
      if (!prepared_[i]) {
        continue;
      }
      if (const MMRESULT result =
              driver_.midiInUnprepareHeader(input_, &headers_[i], sizeof headers_[i]);
          result != MMSYSERR_NOERROR) {
        report_failed("midiInUnprepareHeader", result);
        buffers_back = false;
        continue;
      }
      prepared_[i] = false;
    }
    if (const MMRESULT result = driver_.midiInClose(input_); result != MMSYSERR_NOERROR) {
      report_failed("midiInClose", result);
      return false;
    }
    input_ = nullptr;
    return buffers_back;
  }

 private:
  // On the system's callback thread, from midiInOpen until midiInClose returns.
  static void CALLBACK on_input(HMIDIIN input, UINT message, DWORD_PTR instance, DWORD_PTR param1,
                                DWORD_PTR /*time_stamp*/) {
    auto& self = *reinterpret_cast<Receiver*>(instance);
    switch (message) {
      case MIM_DATA:
      case MIM_MOREDATA:
        self.on_short_message(param1);
        break;
      case MIM_LONGDATA:
        self.on_buffer(input, *reinterpret_cast<MIDIHDR*>(param1), true);
        break;
      case MIM_LONGERROR:
        self.on_buffer(input, *reinterpret_cast<MIDIHDR*>(param1), false);
        break;
      case MIM_ERROR:
        report_problem("Windows MM MIDI input: an invalid message was dropped");
        break;
      default:
        break;
    }
  }

  // Status byte first, then the data bytes, in the low bytes of the packed message.
  void on_short_message(DWORD_PTR packed) {
    const std::array<std::uint8_t, 3> bytes{static_cast<std::uint8_t>(packed & 0xFF),
                                            static_cast<std::uint8_t>((packed >> 8) & 0xFF),
                                            static_cast<std::uint8_t>((packed >> 16) & 0xFF)};
    if (const std::size_t length = short_message_length(bytes[0]); length > 0) {
      handler_(std::span<const std::uint8_t>(bytes.data(), length));
    }
  }

  void on_buffer(HMIDIIN input, MIDIHDR& header, bool complete) {
    const std::size_t received = std::min<std::size_t>(header.dwBytesRecorded, kSysexBufferSize);
    if (!complete) {
      report_problem("Windows MM MIDI input: an invalid system-exclusive message was dropped");
    } else if (received > 0) {
      handler_(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(header.lpData),
                                             received));
    }
    // close() waits for this before it resets, so no buffer goes back in behind the reset.
    giving_back_.fetch_add(1);
    if (!closing_.load()) {
      if (const MMRESULT result = driver_.midiInAddBuffer(input, &header, sizeof header);
          result != MMSYSERR_NOERROR) {
        report_problem("Windows MM MIDI input: a system-exclusive buffer was not given back (" +
                       std::to_string(result) + ")");
      }
    }
    giving_back_.fetch_sub(1);
  }

  const Driver& driver_;
  MidiMessageHandler handler_;
  // Windows Multimedia does not tell when a device goes: never called, only kept as long as
  // the handler.
  MidiPortLost lost_;
  HMIDIIN input_ = nullptr;
  std::array<MIDIHDR, kSysexBufferCount> headers_{};
  std::array<std::array<char, kSysexBufferSize>, kSysexBufferCount> buffers_{};
  std::array<bool, kSysexBufferCount> prepared_{};
  std::atomic<bool> closing_{false};
  std::atomic<int> giving_back_{0};
};

// Closes the receiver and releases it with its handler. One whose device did not close, or
// whose buffers did not come back, may still be called or written into: it is kept where
// the program can still reach it, for the rest of its life.
void close_receiver(std::unique_ptr<Receiver> receiver) {
  if (receiver->close()) {
    return;
  }
  report_problem("the Windows MM MIDI input port did not close; it is kept open");
  static std::mutex mutex;
  static auto* const unclosed = new std::vector<std::unique_ptr<Receiver>>();
  std::lock_guard lock(mutex);
  unclosed->push_back(std::move(receiver));
}

class WinmmConnection final : public MidiInputConnection {
 public:
  explicit WinmmConnection(std::unique_ptr<Receiver> receiver) : receiver_(std::move(receiver)) {}
  ~WinmmConnection() override { close_receiver(std::move(receiver_)); }
  WinmmConnection(const WinmmConnection&) = delete;
  WinmmConnection& operator=(const WinmmConnection&) = delete;

 private:
  std::unique_ptr<Receiver> receiver_;
};

class WinmmPortLibrary final : public MidiPortLibrary {
 public:
  explicit WinmmPortLibrary(const Driver& driver) : driver_(driver) {}

  std::vector<MidiPortEntry> input_ports() override {
    std::vector<MidiPortEntry> ports;
    for (Device& device : readable_devices(driver_)) {
      ports.push_back(std::move(device.port));
    }
    return ports;
  }

  std::expected<std::unique_ptr<MidiInputConnection>, MidiOpenFailure> open(
      const MidiPortEntry& port, MidiMessageHandler handler, MidiPortLost lost) override {
    // Device numbers shift as devices come and go: the port is found again by name and path.
    std::optional<UINT> number;
    for (const Device& device : readable_devices(driver_)) {
      if (device.port == port) {
        number = device.number;
        break;
      }
    }
    if (!number) {
      return failure(Kind::kPortGone);
    }
    auto receiver = std::make_unique<Receiver>(driver_, std::move(handler), std::move(lost));
    if (auto opened = receiver->open(*number); !opened) {
      close_receiver(std::move(receiver));
      return std::unexpected(std::move(opened.error()));
    }
    return std::make_unique<WinmmConnection>(std::move(receiver));
  }

 private:
  const Driver& driver_;
};

}  // namespace

std::unique_ptr<MidiPortLibrary> make_port_library(const Driver& driver) {
  return std::make_unique<WinmmPortLibrary>(driver);
}

}  // namespace keyvane::platform::winmm
