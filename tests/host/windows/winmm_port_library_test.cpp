// The Windows port library over a stand-in for Windows Multimedia and its drivers: which
// devices are listed and opened, the page's words for each failure, what the handler is
// handed, the system-exclusive buffers, and that closing from any state gives everything back.
// Last, the same library over Wine's own winmm.

#include "platform/winmm/winmm_port_library.hpp"

// mmddk.h (driver messages) builds on the Windows types the library's header brings.
#include <gtest/gtest.h>
#include <mmddk.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "bridge/command_registry.hpp"
#include "midi/midi_commands.hpp"
#include "midi/midi_service.hpp"
#include "serial_worker.hpp"

namespace keyvane::platform {

void PrintTo(const MidiPortEntry& port, std::ostream* out) {
  *out << "{\"" << port.name << "\", \"" << port.identity << "\"}";
}

namespace winmm {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using Bytes = std::vector<std::uint8_t>;
using Log = std::vector<std::string>;

struct FakeDevice {
  // Copied into the capability record as it is, up to its 32 units, NULs and all.
  std::u16string name;
  // None: the driver does not answer for the path's size.
  std::optional<std::u16string> path = std::nullopt;
  bool caps_fail = false;
  // The size is answered, the path itself is not.
  bool path_fails = false;
  // Readable this many times, then its capabilities fail: the device has gone.
  int reads_left = -1;
};

// One call of the system that fails: the nth (from 0) of its name.
struct Refusal {
  std::string call;
  int nth = 0;
  MMRESULT result = MMSYSERR_ERROR;
};

// Windows Multimedia as far as the library uses it, with its rules for buffers: a buffer is
// added only once prepared, the reset hands back every queued buffer, a queued buffer does
// not unprepare and a device with queued buffers does not close. Callbacks come on the test's
// thread. One at a time: the driver's functions reach it through `current`.
class FakeWinmm {
 public:
  FakeWinmm() { current = this; }
  ~FakeWinmm() { current = nullptr; }
  FakeWinmm(const FakeWinmm&) = delete;
  FakeWinmm& operator=(const FakeWinmm&) = delete;

  static const Driver& driver() {
    static const Driver table{
        .midiInGetNumDevs = [] { return static_cast<UINT>(current->devices.size()); },
        .midiInGetDevCapsW = &FakeWinmm::get_caps,
        .midiInMessage = &FakeWinmm::message,
        .midiInOpen = &FakeWinmm::open,
        .midiInPrepareHeader = &FakeWinmm::prepare,
        .midiInUnprepareHeader = &FakeWinmm::unprepare,
        .midiInAddBuffer = &FakeWinmm::add,
        .midiInStart = [](HMIDIIN input) { return current->start_or_stop(input, "start", true); },
        .midiInStop = [](HMIDIIN input) { return current->start_or_stop(input, "stop", false); },
        .midiInReset = &FakeWinmm::reset,
        .midiInClose = &FakeWinmm::close,
    };
    return table;
  }

  std::vector<FakeDevice> devices;

  // These calls fail from now on, counted from now.
  void refuse(std::vector<Refusal> refusals) {
    refusals_ = std::move(refusals);
    counts_.clear();
  }

  // Opens, buffer calls, starts, stops, resets and closes, in order, with the device number
  // or the buffer's number.
  Log calls;

  // Sends a short message, packed as the driver packs it, to every started device.
  void send_short(DWORD packed, UINT message = MIM_DATA) {
    for (auto& [handle, device] : open_) {
      if (device.started) {
        device.callback(reinterpret_cast<HDRVR>(handle), message, device.instance, packed, 1234);
      }
    }
  }

  // Fills the queued buffers of the one started device with the message, one after another,
  // as a device does; what finds no buffer is lost and counted.
  void send_sysex(const Bytes& message) {
    Device& device = only_open();
    std::size_t sent = 0;
    while (sent < message.size()) {
      if (device.queue.empty() || !device.started) {
        lost_bytes += message.size() - sent;
        return;
      }
      MIDIHDR* header = device.queue.front();
      const std::size_t count =
          std::min<std::size_t>(header->dwBufferLength, message.size() - sent);
      std::copy_n(message.begin() + static_cast<std::ptrdiff_t>(sent), count, header->lpData);
      sent += count;
      give_back(device, header, static_cast<DWORD>(count));
    }
  }

  // Hands the first queued buffer back with nothing in it.
  void return_empty_buffer() {
    Device& device = only_open();
    give_back(device, device.queue.front(), 0);
  }

  std::size_t queued() { return only_open().queue.size(); }

  // Nothing open, prepared or queued: all that the library was given is back.
  bool all_given_back() const { return open_.empty() && prepared_.empty(); }

  std::size_t lost_bytes = 0;

 private:
  struct Device {
    UINT number;
    LPMIDICALLBACK callback;
    DWORD_PTR instance;
    bool started = false;
    std::deque<MIDIHDR*> queue = {};
    std::map<MIDIHDR*, std::size_t> buffers = {};
  };

  static inline FakeWinmm* current = nullptr;

  Device& only_open() {
    EXPECT_EQ(open_.size(), 1U);
    return open_.begin()->second;
  }

  // The result of a call that the test refuses, or nothing.
  std::optional<MMRESULT> refused(const std::string& call) {
    const int nth = counts_[call]++;
    for (const Refusal& refusal : refusals_) {
      if (refusal.call == call && refusal.nth == nth) {
        return refusal.result;
      }
    }
    return std::nullopt;
  }

  // A buffer by the order in which its device first saw it.
  std::string buffer_name(HMIDIIN input, MIDIHDR* header) {
    auto device = open_.find(input);
    if (device == open_.end()) {
      return "of no open device";
    }
    auto& buffers = device->second.buffers;
    return std::to_string(buffers.emplace(header, buffers.size()).first->second);
  }

  void give_back(Device& device, MIDIHDR* header, DWORD bytes) {
    std::erase(device.queue, header);
    header->dwBytesRecorded = bytes;
    header->dwFlags = (header->dwFlags & ~MHDR_INQUEUE) | MHDR_DONE;
    device.callback(reinterpret_cast<HDRVR>(handle_of(device)), MIM_LONGDATA, device.instance,
                    reinterpret_cast<DWORD_PTR>(header), 1234);
  }

  HMIDIIN handle_of(const Device& wanted) {
    for (auto& [handle, device] : open_) {
      if (&device == &wanted) {
        return handle;
      }
    }
    return nullptr;
  }

  static MMRESULT WINAPI get_caps(UINT_PTR number, LPMIDIINCAPSW caps, UINT size) {
    FakeWinmm& self = *current;
    if (number >= self.devices.size() || size != sizeof(MIDIINCAPSW)) {
      return MMSYSERR_BADDEVICEID;
    }
    FakeDevice& device = self.devices[number];
    if (device.caps_fail || device.reads_left == 0) {
      return MMSYSERR_ERROR;
    }
    if (device.reads_left > 0) {
      --device.reads_left;
    }
    *caps = MIDIINCAPSW{};
    std::copy_n(device.name.begin(), std::min<std::size_t>(device.name.size(), MAXPNAMELEN),
                caps->szPname);
    return MMSYSERR_NOERROR;
  }

  static MMRESULT WINAPI message(HMIDIIN handle, UINT message, DWORD_PTR param1, DWORD_PTR param2) {
    const auto number = reinterpret_cast<UINT_PTR>(handle);
    if (number >= current->devices.size()) {
      return MMSYSERR_BADDEVICEID;
    }
    const FakeDevice& device = current->devices[number];
    if (!device.path) {
      return MMSYSERR_NOTSUPPORTED;
    }
    const auto bytes = static_cast<ULONG>((device.path->size() + 1) * sizeof(WCHAR));
    if (message == DRV_QUERYDEVICEINTERFACESIZE) {
      *reinterpret_cast<ULONG*>(param1) = bytes;
      return MMSYSERR_NOERROR;
    }
    if (message != DRV_QUERYDEVICEINTERFACE || device.path_fails) {
      return MMSYSERR_NOTSUPPORTED;
    }
    if (param2 < bytes) {
      return MMSYSERR_INVALPARAM;
    }
    auto* path = reinterpret_cast<WCHAR*>(param1);
    std::copy(device.path->begin(), device.path->end(), path);
    path[device.path->size()] = L'\0';
    return MMSYSERR_NOERROR;
  }

  static MMRESULT WINAPI open(LPHMIDIIN input, UINT number, DWORD_PTR callback, DWORD_PTR instance,
                              DWORD flags) {
    FakeWinmm& self = *current;
    self.calls.push_back("open " + std::to_string(number));
    if (auto refusal = self.refused("open")) {
      return *refusal;
    }
    if (number >= self.devices.size() || flags != CALLBACK_FUNCTION) {
      return MMSYSERR_BADDEVICEID;
    }
    for (const auto& [handle, device] : self.open_) {
      if (device.number == number) {
        return MMSYSERR_ALLOCATED;
      }
    }
    *input = reinterpret_cast<HMIDIIN>(static_cast<UINT_PTR>(0x1000 + self.next_handle_++));
    Device& device = self.open_[*input] = {
        .number = number,
        .callback = reinterpret_cast<LPMIDICALLBACK>(callback),
        .instance = instance,
    };
    device.callback(reinterpret_cast<HDRVR>(*input), MIM_OPEN, instance, 0, 0);
    return MMSYSERR_NOERROR;
  }

  static MMRESULT WINAPI prepare(HMIDIIN input, LPMIDIHDR header, UINT size) {
    FakeWinmm& self = *current;
    self.calls.push_back("prepare " + self.buffer_name(input, header));
    if (auto refusal = self.refused("prepare")) {
      return *refusal;
    }
    if (!self.open_.contains(input) || size != sizeof(MIDIHDR) || header->lpData == nullptr) {
      return MMSYSERR_INVALPARAM;
    }
    header->dwFlags |= MHDR_PREPARED;
    self.prepared_.insert(header);
    return MMSYSERR_NOERROR;
  }

  static MMRESULT WINAPI unprepare(HMIDIIN input, LPMIDIHDR header, UINT size) {
    FakeWinmm& self = *current;
    self.calls.push_back("unprepare " + self.buffer_name(input, header));
    if (auto refusal = self.refused("unprepare")) {
      return *refusal;
    }
    if (!self.open_.contains(input) || size != sizeof(MIDIHDR)) {
      return MMSYSERR_INVALHANDLE;
    }
    if ((header->dwFlags & MHDR_INQUEUE) != 0) {
      return MIDIERR_STILLPLAYING;
    }
    header->dwFlags &= ~MHDR_PREPARED;
    self.prepared_.erase(header);
    return MMSYSERR_NOERROR;
  }

  static MMRESULT WINAPI add(HMIDIIN input, LPMIDIHDR header, UINT size) {
    FakeWinmm& self = *current;
    self.calls.push_back("add " + self.buffer_name(input, header));
    if (auto refusal = self.refused("add")) {
      return *refusal;
    }
    auto device = self.open_.find(input);
    if (device == self.open_.end() || size != sizeof(MIDIHDR)) {
      return MMSYSERR_INVALHANDLE;
    }
    if (!self.prepared_.contains(header)) {
      return MIDIERR_UNPREPARED;
    }
    if ((header->dwFlags & MHDR_INQUEUE) != 0) {
      return MIDIERR_STILLPLAYING;
    }
    header->dwFlags = (header->dwFlags & ~MHDR_DONE) | MHDR_INQUEUE;
    header->dwBytesRecorded = 0;
    device->second.queue.push_back(header);
    return MMSYSERR_NOERROR;
  }

  MMRESULT start_or_stop(HMIDIIN input, const std::string& call, bool started) {
    calls.push_back(call);
    if (auto refusal = refused(call)) {
      return *refusal;
    }
    auto device = open_.find(input);
    if (device == open_.end()) {
      return MMSYSERR_INVALHANDLE;
    }
    device->second.started = started;
    return MMSYSERR_NOERROR;
  }

  static MMRESULT WINAPI reset(HMIDIIN input) {
    FakeWinmm& self = *current;
    self.calls.push_back("reset");
    if (auto refusal = self.refused("reset")) {
      return *refusal;
    }
    auto device = self.open_.find(input);
    if (device == self.open_.end()) {
      return MMSYSERR_INVALHANDLE;
    }
    device->second.started = false;
    // Each queued buffer comes back once; one given back again meanwhile stays queued.
    const std::deque<MIDIHDR*> queued = device->second.queue;
    for (MIDIHDR* header : queued) {
      self.give_back(device->second, header, 0);
    }
    return MMSYSERR_NOERROR;
  }

  static MMRESULT WINAPI close(HMIDIIN input) {
    FakeWinmm& self = *current;
    self.calls.push_back("close");
    if (auto refusal = self.refused("close")) {
      return *refusal;
    }
    auto device = self.open_.find(input);
    if (device == self.open_.end()) {
      return MMSYSERR_INVALHANDLE;
    }
    if (!device->second.queue.empty()) {
      return MIDIERR_STILLPLAYING;
    }
    device->second.callback(reinterpret_cast<HDRVR>(input), MIM_CLOSE, device->second.instance, 0,
                            0);
    self.open_.erase(device);
    return MMSYSERR_NOERROR;
  }

  std::map<HMIDIIN, Device> open_;
  std::set<MIDIHDR*> prepared_;
  std::vector<Refusal> refusals_;
  std::map<std::string, int> counts_;
  int next_handle_ = 0;
};

const FakeDevice kKeyboardA{.name = u"Keystation 61", .path = u"\\\\?\\usb#vid_1&pid_2#5&a"};
const FakeDevice kKeyboardB{.name = u"Keystation 61", .path = u"\\\\?\\usb#vid_1&pid_2#5&b"};
const FakeDevice kPiano{.name = u"Digital Piano", .path = u"\\\\?\\usb#vid_3&pid_4#6&c"};

MidiPortEntry entry(const std::string& name, const std::string& path) {
  return {.name = name, .identity = path};
}

// What the handler was handed, and when it was let go.
struct Received {
  std::vector<Bytes> messages;
  bool released = false;
};

// A handler that records into `received` and says when it is released, in `calls` too.
MidiMessageHandler recorder(std::shared_ptr<Received> received, Log* calls = nullptr) {
  struct Releaser {
    std::shared_ptr<Received> received;
    Log* calls;
    ~Releaser() {
      received->released = true;
      if (calls != nullptr) {
        calls->push_back("handler released");
      }
    }
  };
  auto releaser = std::make_shared<Releaser>(received, calls);
  return [releaser](std::span<const std::uint8_t> message) {
    releaser->received->messages.emplace_back(message.begin(), message.end());
  };
}

class WinmmPortLibraryTest : public ::testing::Test {
 protected:
  // Opens the only port and drops what opening logged.
  std::unique_ptr<MidiInputConnection> open_only_port() {
    const auto ports = library_->input_ports();
    EXPECT_EQ(ports.size(), 1U);
    auto opened = library_->open(ports.at(0), recorder(received_, &fake_.calls), [] {});
    EXPECT_TRUE(opened);
    fake_.calls.clear();
    return opened ? std::move(*opened) : nullptr;
  }

  FakeWinmm fake_;
  std::unique_ptr<MidiPortLibrary> library_ = make_port_library(FakeWinmm::driver());
  std::shared_ptr<Received> received_ = std::make_shared<Received>();
};

TEST_F(WinmmPortLibraryTest, ListsTheReadableDevicesWithoutGaps) {
  fake_.devices = {
      kKeyboardA,
      {.name = u"No caps", .path = u"p1", .caps_fail = true},
      {.name = u"No path size", .path = std::nullopt},
      {.name = u"No path", .path = u"p3", .path_fails = true},
      // 32 units and no NUL: the whole record.
      {.name = u"A name of exactly thirty-two uni", .path = u"p4"},
      // Cut at the first NUL, whatever follows.
      {.name = std::u16string(u"Piano\0junk", 10), .path = u"p5"},
      // A pair is one code point; a surrogate without its pair, or cut off at the end of the
      // record, is U+FFFD.
      {.name = u"\u00e9\U0001F3B9 \xD800x \xDC00 " + std::u16string(22, u'-') + u"\xD83C",
       .path = u"p6\u00e9"},
      {.name = u"", .path = u""},
      kKeyboardB,
  };
  const std::vector<MidiPortEntry> expected = {
      entry("Keystation 61", R"(\\?\usb#vid_1&pid_2#5&a)"),
      entry("A name of exactly thirty-two uni", "p4"),
      entry("Piano", "p5"),
      entry("\u00e9\U0001F3B9 \uFFFDx \uFFFD " + std::string(22, '-') + "\uFFFD", "p6\u00e9"),
      entry("", ""),
      entry("Keystation 61", R"(\\?\usb#vid_1&pid_2#5&b)"),
  };
  EXPECT_EQ(library_->input_ports(), expected);
  EXPECT_EQ(fake_.calls, Log{});

  fake_.devices.clear();
  EXPECT_EQ(library_->input_ports(), std::vector<MidiPortEntry>{});
}

// A port is found again by name and path, whatever its device number is by then.
TEST_F(WinmmPortLibraryTest, OpensTheDeviceOfTheSameNameAndPath) {
  fake_.devices = {kPiano, kKeyboardA, kKeyboardB};
  const auto ports = library_->input_ports();
  ASSERT_EQ(ports.size(), 3U);

  fake_.devices = {{.name = u"Gone", .caps_fail = true}, kKeyboardA, kKeyboardB};
  auto b = library_->open(ports[2], recorder(received_), [] {});
  ASSERT_TRUE(b);
  EXPECT_EQ(fake_.calls.at(0), "open 2");

  // The piano has gone; a device of its name but another path is not it, nor one of its path
  // under another name.
  fake_.devices = {kKeyboardA,
                   {.name = u"Digital Piano", .path = u"elsewhere"},
                   {.name = u"Other", .path = kPiano.path}};
  fake_.calls.clear();
  auto piano = library_->open(ports[0], recorder(received_), [] {});
  ASSERT_FALSE(piano);
  EXPECT_EQ(piano.error(), (MidiOpenFailure{.kind = MidiOpenFailure::Kind::kPortGone,
                                            .system = MidiSystem::kWindowsMultimedia,
                                            .message = {},
                                            .code = 0}));
  EXPECT_EQ(fake_.calls, Log{});

  auto a = library_->open(ports[1], recorder(received_), [] {});
  ASSERT_TRUE(a);
  EXPECT_EQ(fake_.calls.at(0), "open 0");
}

TEST_F(WinmmPortLibraryTest, ShortMessagesHaveTheLengthTheirStatusCallsFor) {
  fake_.devices = {kKeyboardA};
  auto connection = open_only_port();
  const struct {
    DWORD packed;
    Bytes delivered;
  } cases[] = {
      {0x643C90, {0x90, 60, 100}},  // note on, middle C
      {0x003C90, {0x90, 60, 0}},    // a release as note on
      {0x403C80, {0x80, 60, 64}},
      {0x7F3CA5, {0xA5, 60, 127}},  // key pressure
      {0x7F40B0, {0xB0, 64, 127}},  // sustain pedal
      {0x4000EF, {0xEF, 0, 64}},    // pitch bend
      {0x0201F2, {0xF2, 1, 2}},     // song position
      {0x7F05C0, {0xC0, 5}},        // program change; the byte after it is not its own
      {0x0050DF, {0xDF, 80}},       // channel pressure
      {0x0010F1, {0xF1, 0x10}},     // time-code quarter frame
      {0x0003F3, {0xF3, 3}},        // song select
      {0x7F7FF6, {0xF6}},           // tune request
      {0x0000F8, {0xF8}},           // clock
      {0x0000FA, {0xFA}},
      {0x0000FE, {0xFE}},  // active sensing
      {0x0000FF, {0xFF}},
      {0x0000F0, {0xF0}},
      {0x0000F7, {0xF7}},
      {0xEE643C90, {0x90, 60, 100}},  // the top byte is no part of a message
  };
  std::vector<Bytes> expected;
  for (const auto& [packed, delivered] : cases) {
    fake_.send_short(packed);
    expected.push_back(delivered);
  }
  // MIM_MOREDATA is the same message, sent when the application falls behind.
  fake_.send_short(0x643E90, MIM_MOREDATA);
  expected.push_back({0x90, 62, 100});
  // Running status is not expanded: a message without its status byte goes nowhere.
  fake_.send_short(0x00643C);
  fake_.send_short(0x000000);
  EXPECT_EQ(received_->messages, expected);
}

TEST_F(WinmmPortLibraryTest, SystemExclusiveComesBufferByBufferAndEachGoesBackAfterwards) {
  EXPECT_EQ(kSysexBufferCount, 4U);
  EXPECT_EQ(kSysexBufferSize, 1024U);
  fake_.devices = {kKeyboardA};
  auto connection = open_only_port();
  ASSERT_EQ(fake_.queued(), 4U);

  Bytes sysex(2500);
  for (std::size_t i = 0; i < sysex.size(); ++i) {
    sysex[i] = static_cast<std::uint8_t>(i % 128);
  }
  sysex.front() = 0xF0;
  sysex.back() = 0xF7;
  fake_.send_sysex(sysex);
  ASSERT_EQ(received_->messages.size(), 3U);
  EXPECT_EQ(received_->messages[0], Bytes(sysex.begin(), sysex.begin() + 1024));
  EXPECT_EQ(received_->messages[1], Bytes(sysex.begin() + 1024, sysex.begin() + 2048));
  EXPECT_EQ(received_->messages[2], Bytes(sysex.begin() + 2048, sysex.end()));
  EXPECT_EQ(fake_.queued(), 4U);
  EXPECT_EQ(fake_.calls, (Log{"add 0", "add 1", "add 2"}));

  // A buffer that comes back empty is given back and hands nothing on.
  fake_.return_empty_buffer();
  EXPECT_EQ(received_->messages.size(), 3U);
  EXPECT_EQ(fake_.queued(), 4U);

  // Ten buffers' worth through four: nothing is lost while each goes back as it is done.
  received_->messages.clear();
  const Bytes dump(10 * 1024, 0x11);
  fake_.send_sysex(dump);
  EXPECT_EQ(fake_.lost_bytes, 0U);
  ASSERT_EQ(received_->messages.size(), 10U);
  EXPECT_EQ(received_->messages[9], Bytes(1024, 0x11));
}

// The library under the MIDI service and its commands, as the page reaches them.
class WinmmThroughTheCommandsTest : public WinmmPortLibraryTest {
 protected:
  WinmmThroughTheCommandsTest() { EXPECT_TRUE(midi::add_midi_commands(registry_, midi_)); }

  bridge::CommandResult call(std::string_view name, const json& args = json::object()) {
    std::promise<bridge::CommandResult> answered;
    auto answer = answered.get_future();
    registry_.dispatch(
        "main", name, args,
        bridge::Reply(
            [&answered](bridge::CommandResult result) { answered.set_value(std::move(result)); },
            "dropped"));
    EXPECT_EQ(answer.wait_for(5s), std::future_status::ready) << name;
    return answer.get();
  }

  // The events emitted once there are `count`, or after a few seconds: they come from the
  // service's forwarding thread.
  std::vector<json> take_events(std::size_t count) {
    std::unique_lock lock(mutex_);
    arrived_.wait_for(lock, 5s, [&] { return events_.size() >= count; });
    return std::exchange(events_, {});
  }

  std::mutex mutex_;
  std::condition_variable arrived_;
  std::vector<json> events_;
  midi::MidiWorker midi_{"MIDI", SerialWorker::AtEnd::kDropQueued, std::ref(*library_),
                         midi::to_page([this](std::string_view event, const json& payload) {
                           std::lock_guard lock(mutex_);
                           events_.push_back(json::array({event, payload}));
                           arrived_.notify_all();
                           return std::expected<void, std::string>();
                         })};
  bridge::CommandRegistry registry_;
};

// Every refusal of the system in the page's words; whatever step it stopped at, the device
// is closed and every buffer is back.
TEST_F(WinmmThroughTheCommandsTest, EachFailureInThePagesWordsLeavesNothingOpen) {
  const std::string create = "could not create Windows MM MIDI input port";
  const std::string initialize = "could not initialize Windows MM MIDI input port";
  const Log all_in = {"open 0",    "prepare 0", "add 0",     "prepare 1", "add 1",
                      "prepare 2", "add 2",     "prepare 3", "add 3",     "start"};
  const Log closing = {"reset",       "stop",        "unprepare 0", "unprepare 1",
                       "unprepare 2", "unprepare 3", "close"};
  const struct {
    std::vector<Refusal> refusals;
    // The device answers the command's listing, then has gone when the library looks again.
    bool gone_when_opened;
    std::string text;
    Log calls;
  } cases[] = {
      {{}, true, "invalid port", {}},
      {{{"open", 0, MMSYSERR_ALLOCATED}}, false, create + " (MMSYSERR_ALLOCATED)", {"open 0"}},
      {{{"open", 0, MMSYSERR_NOMEM}}, false, create, {"open 0"}},
      {{{"open", 0, MMSYSERR_BADDEVICEID}}, false, create, {"open 0"}},
      // Opened, no buffer prepared.
      {{{"prepare", 0, MMSYSERR_NOMEM}},
       false,
       initialize + " (PrepareHeader)",
       {"open 0", "prepare 0", "reset", "stop", "close"}},
      {{{"prepare", 2, MMSYSERR_NOMEM}},
       false,
       initialize + " (PrepareHeader)",
       {"open 0", "prepare 0", "add 0", "prepare 1", "add 1", "prepare 2", "reset", "stop",
        "unprepare 0", "unprepare 1", "close"}},
      // A buffer prepared but not added.
      {{{"add", 0, MMSYSERR_INVALPARAM}},
       false,
       initialize + " (AddBuffer)",
       {"open 0", "prepare 0", "add 0", "reset", "stop", "unprepare 0", "close"}},
      // One added and one not.
      {{{"add", 1, MMSYSERR_NOMEM}},
       false,
       initialize + " (AddBuffer)",
       {"open 0", "prepare 0", "add 0", "prepare 1", "add 1", "reset", "stop", "unprepare 0",
        "unprepare 1", "close"}},
      // Opened with every buffer added, not started.
      {{{"start", 0, MMSYSERR_ERROR}}, false, "could not start Windows MM MIDI input port", {}},
  };
  for (const auto& [refusals, gone_when_opened, text, calls] : cases) {
    fake_.devices = {kKeyboardA};
    fake_.devices[0].reads_left = gone_when_opened ? 1 : -1;
    fake_.refuse(refusals);
    fake_.calls.clear();
    const bridge::CommandResult answer = call("connect_midi", {{"portIndex", 0}});
    ASSERT_FALSE(answer) << text;
    EXPECT_EQ(answer.error(), text);
    EXPECT_TRUE(fake_.all_given_back()) << text;
    Log expected = calls;
    if (expected.empty() && !gone_when_opened) {
      expected = all_in;
      expected.insert(expected.end(), closing.begin(), closing.end());
    }
    EXPECT_EQ(fake_.calls, expected) << text;
  }
}

TEST_F(WinmmThroughTheCommandsTest, ASecondOpenOfTheOpenDeviceIsRefusedAndTheFirstGoesOn) {
  fake_.devices = {kKeyboardA, kKeyboardB};
  EXPECT_EQ(call("list_midi_ports"),
            bridge::CommandResult(json::array({"Keystation 61", "Keystation 61"})));
  ASSERT_EQ(call("connect_midi", {{"portIndex", 1}}), bridge::CommandResult("Keystation 61"));
  EXPECT_EQ(call("connect_midi", {{"portIndex", 1}}).error(),
            "could not create Windows MM MIDI input port (MMSYSERR_ALLOCATED)");
  EXPECT_EQ(call("connect_midi", {{"portIndex", 2}}).error(), "Port index out of range");
  EXPECT_EQ(fake_.calls, (Log{"open 1", "prepare 0", "add 0", "prepare 1", "add 1", "prepare 2",
                              "add 2", "prepare 3", "add 3", "start", "open 1"}));

  fake_.send_short(0x643C90);
  fake_.send_short(0x0000FE);
  fake_.send_short(0x403C80);
  EXPECT_EQ(take_events(2), (std::vector<json>{json::array({"midi-message", {144, 60, 100}}),
                                               json::array({"midi-message", {128, 60, 64}})}));
  EXPECT_EQ(call("disconnect_midi"), bridge::CommandResult(nullptr));
  EXPECT_TRUE(fake_.all_given_back());
}

// Input stops before the buffers come back, the buffers are back before they are unprepared,
// and the handler goes only once the device has closed.
TEST_F(WinmmPortLibraryTest, ClosingAStartedPortGivesEverythingBackThenReleasesTheHandler) {
  fake_.devices = {kKeyboardA};
  auto connection = open_only_port();
  fake_.send_sysex({0xF0, 1, 2});
  connection.reset();
  EXPECT_EQ(fake_.calls, (Log{"add 0", "reset", "stop", "unprepare 0", "unprepare 1", "unprepare 2",
                              "unprepare 3", "close", "handler released"}));
  EXPECT_TRUE(fake_.all_given_back());
  // What the reset handed back empty went nowhere.
  EXPECT_EQ(received_->messages, std::vector<Bytes>{Bytes({0xF0, 1, 2})});
}

TEST_F(WinmmPortLibraryTest, ProblemsWhileClosingAreWrittenDownAndClosingGoesOn) {
  fake_.devices = {kKeyboardA};
  auto connection = open_only_port();
  fake_.refuse({{"stop", 0, MMSYSERR_ERROR}});
  ::testing::internal::CaptureStderr();
  connection.reset();
  const std::string said = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find("closing the Windows MM MIDI input port: midiInStop failed (1)"),
            std::string::npos)
      << said;
  EXPECT_TRUE(fake_.all_given_back());
  EXPECT_TRUE(received_->released);
}

// The system may still call a device that did not close: its handler and buffers are kept.
TEST_F(WinmmPortLibraryTest, ADeviceThatDoesNotCloseKeepsItsHandler) {
  fake_.devices = {kKeyboardA};
  auto connection = open_only_port();
  fake_.refuse({{"close", 0, MMSYSERR_ERROR}});
  ::testing::internal::CaptureStderr();
  connection.reset();
  const std::string said = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find("the Windows MM MIDI input port did not close; it is kept open"),
            std::string::npos)
      << said;
  EXPECT_FALSE(received_->released);
}

// Wine's own winmm, without a MIDI driver behind it here: whatever it lists, an index past the
// end is out of range.
TEST(WinmmSystem, ListsWhatTheSystemHasAndAnIndexPastTheEndIsOutOfRange) {
  auto library = make_midi_port_library();
  const std::vector<MidiPortEntry> ports = library->input_ports();
  midi::MidiService service(*library, midi::MidiInput{});
  std::vector<std::string> names;
  for (const MidiPortEntry& port : ports) {
    names.push_back(port.name);
  }
  EXPECT_EQ(service.list_ports(), names);
  const auto answer = service.connect(ports.size());
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(), "Port index out of range");
  RecordProperty("ports", static_cast<int>(ports.size()));
}

}  // namespace
}  // namespace winmm
}  // namespace keyvane::platform
