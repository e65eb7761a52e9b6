// The MIDI input service against a fake port library: what the three commands answer and
// reject, the order of opening and closing, and what reaches the page of each message.

#include "midi/midi_service.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/command_registry.hpp"
#include "bridge/event_hub.hpp"
#include "fake_midi_ports.hpp"
#include "midi/message_forwarder.hpp"
#include "midi/midi_commands.hpp"
#include "platform/rtmidi/midi_stream.hpp"
#include "serial_worker.hpp"

namespace keyvane::midi {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;
using Log = std::vector<std::string>;
using Kind = platform::MidiOpenFailure::Kind;

using platform::MidiSystem;

// The layers between a MIDI port and the page are tested one by one and then together. A command
// goes from the registry to the worker's thread, where the service lists and opens ports on the
// fake library; a message goes from a connection's handler through the forwarder's thread to a
// recording sink or a real event hub. Answers and events therefore arrive on other threads, so the
// tests wait for them with a time limit before they compare. The fake's log gives the order of
// listing, opening and closing.
platform::MidiOpenFailure failure(Kind kind, MidiSystem system = MidiSystem::kAlsaSequencer,
                                  std::string message = {}, int code = 0) {
  return {.kind = kind, .system = std::move(system), .message = std::move(message), .code = code};
}

// What the service emitted, in order.
class EmittedEvents {
 public:
  // The returned function points back to this object, which must outlive the forwarder or worker
  // that holds it. It reports success for each event.
  EmitEvent sink() {
    return [this](std::string_view event, const json& payload) -> std::expected<void, std::string> {
      std::lock_guard lock(mutex_);
      // The array keeps its own copy of name and payload, since both arguments are only borrowed
      // for the call.
      events_.push_back(json::array({event, payload}));
      arrived_.notify_all();
      return {};
    };
  }
  // What was emitted, once there are `count` events or a few seconds have passed: events
  // come from the forwarder's thread.
  std::vector<json> take(std::size_t count) {
    std::unique_lock lock(mutex_);
    // Waiting releases the mutex, so the sink can add events meanwhile. After 5 s whatever is
    // there is returned, and the comparison in the test fails instead of the test hanging.
    arrived_.wait_for(lock, 5s, [&] { return events_.size() >= count; });
    // Leaves the list empty, so the next call returns only newer events.
    return std::exchange(events_, {});
  }
  // What was emitted when nothing more is expected.
  std::vector<json> take_after_quiet() {
    // Sleeps before taking the lock, because the sink could not add a late event while the mutex
    // is held.
    std::this_thread::sleep_for(100ms);
    std::lock_guard lock(mutex_);
    return std::exchange(events_, {});
  }

 private:
  std::condition_variable arrived_;
  std::mutex mutex_;
  std::vector<json> events_;
};

// The bytes appear as plain numbers on the page's side: 0x90 is 144, 0x80 is 128.
json midi_event(int status, int data1, int data2) {
  return json::array({"midi-message", json::array({status, data1, data2})});
}

// A and B share a name on purpose: only the identity in the log shows which of them was opened.
const platform::MidiPortEntry kKeyboardA{"Keystation 61", "20:0"};
const platform::MidiPortEntry kKeyboardB{"Keystation 61", "24:0"};
const platform::MidiPortEntry kSynth{"Digital Piano", "28:0"};

// Members are destroyed in reverse order, so the worker ends before the fake ports and the event
// list that it uses. Keep `midi_` declared after both.
class MidiServiceTest : public ::testing::Test {
 protected:
  // EXPECT and not ASSERT, because ASSERT returns from the function, which a constructor does not
  // allow.
  MidiServiceTest() { EXPECT_TRUE(add_midi_commands(registry_, midi_)); }

  // The answer, which comes from the worker's thread.
  bridge::CommandResult call(std::string_view name, const json& args = json::object()) {
    // The reply refers to this local promise, so `call` must not return before the answer is set;
    // `get` blocks until then.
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

  testing::FakeMidiPorts ports_;
  EmittedEvents events_;
  // The fake holds a mutex and cannot be copied. Passed by reference, it is the same object on
  // which the tests set ports and read the log.
  MidiWorker midi_{"MIDI", SerialWorker::AtEnd::kDropQueued, std::ref(ports_),
                   to_page(events_.sink())};
  bridge::CommandRegistry registry_;
};

TEST_F(MidiServiceTest, RejectedCallsNeverReachTheService) {
  // Index 0 would be valid, so a rejection below can only come from the arguments or the command
  // name.
  ports_.set_ports({kKeyboardA});
  const std::string prefix = "invalid args `portIndex` for command `connect_midi`: ";
  // Keys and command names must match exactly: `portindex` counts as a missing key, and a trailing
  // blank makes another command, hence the two blanks in the last error. An argument list given as
  // an array has no named members. A value that is no number fails by its type, while a negative,
  // fractional or huge number fails by its value.
  const struct {
    std::string_view name;
    json args;
    std::string error;
  } cases[] = {
      {"connect_midi", json::object(),
       prefix + "command connect_midi missing required key portIndex"},
      {"connect_midi", json::array({0}),
       prefix + "command connect_midi missing required key portIndex"},
      {"connect_midi",
       {{"portindex", 0}},
       prefix + "command connect_midi missing required key portIndex"},
      {"connect_midi",
       {{"portIndex", "0"}},
       prefix + "[json.exception.type_error.302] type must be number, but is string"},
      {"connect_midi",
       {{"portIndex", nullptr}},
       prefix + "[json.exception.type_error.302] type must be number, but is null"},
      {"connect_midi",
       {{"portIndex", true}},
       prefix + "[json.exception.type_error.302] type must be number, but is boolean"},
      {"connect_midi",
       {{"portIndex", -1}},
       prefix + "invalid value: -1, expected an unsigned integer"},
      {"connect_midi",
       {{"portIndex", 0.5}},
       prefix + "invalid value: 0.5, expected an unsigned integer"},
      {"connect_midi",
       {{"portIndex", 1e300}},
       prefix + "invalid value: 1e+300, expected an unsigned integer"},
      {"Connect_midi", {{"portIndex", 0}}, "Command Connect_midi not found"},
      {"LIST_MIDI_PORTS", json::object(), "Command LIST_MIDI_PORTS not found"},
      {"disconnect_midi ", json::object(), "Command disconnect_midi  not found"},
  };
  for (const auto& [name, args, error] : cases) {
    const bridge::CommandResult answer = call(name, args);
    ASSERT_FALSE(answer) << name << " " << args;
    EXPECT_EQ(answer.error(), error);
  }
  // Not even a listing took place: arguments are checked before the port library is touched.
  EXPECT_EQ(ports_.log(), Log{});
}

TEST_F(MidiServiceTest, ListsNamesInTheSystemsOrderAndNeverOpens) {
  // A system without ports gives an empty array, not an error.
  EXPECT_EQ(call("list_midi_ports"), bridge::CommandResult(json::array()));
  ports_.set_ports({kKeyboardA, kSynth, kKeyboardB});
  // Equal names are not merged, so a position in this array is the index that `connect_midi`
  // takes.
  const json names = json::array({"Keystation 61", "Digital Piano", "Keystation 61"});
  EXPECT_EQ(call("list_midi_ports"), bridge::CommandResult(names));
  EXPECT_EQ(call("list_midi_ports", {{"unused", 1}}), bridge::CommandResult(names));
  EXPECT_EQ(ports_.log(), (Log{"list", "list", "list"}));
}

TEST_F(MidiServiceTest, IndexOutOfRangeOfAFreshList) {
  // With no ports even index 0 is out of range.
  EXPECT_EQ(call("connect_midi", {{"portIndex", 0}}).error(), "Port index out of range");
  ports_.set_ports({kKeyboardA, kSynth});
  EXPECT_EQ(call("connect_midi", {{"portIndex", 2}}).error(), "Port index out of range");
  // The largest unsigned 64-bit number passes the argument check and must then fail the range
  // check. Read as a signed number it would be -1.
  EXPECT_EQ(call("connect_midi", {{"portIndex", 18446744073709551615ULL}}).error(),
            "Port index out of range");
  // Each of the three calls made a list of its own, and none went on to open a port.
  EXPECT_EQ(ports_.log(), (Log{"list", "list", "list"}));
  // The last index opens the last port; an extra member changes nothing.
  EXPECT_EQ(call("connect_midi", {{"portIndex", 1}, {"extra", "x"}}),
            bridge::CommandResult("Digital Piano"));
  // The list the page saw before does not count: the port at 1 has gone since.
  ports_.set_ports({kKeyboardA});
  EXPECT_EQ(call("connect_midi", {{"portIndex", 1}}).error(), "Port index out of range");
  // The refused call also left the port opened before it alone.
  ASSERT_EQ(ports_.open_connections().size(), 1U);
  EXPECT_EQ(ports_.open_connections()[0]->port(), kSynth);
}

TEST_F(MidiServiceTest, TwoKeyboardsOfOneNameOpenByIdentity) {
  ports_.set_ports({kKeyboardA, kKeyboardB});
  EXPECT_EQ(call("connect_midi", {{"portIndex", 1}}), bridge::CommandResult("Keystation 61"));
  // Index 1 was turned into the identity of the second entry; by name alone the two could not be
  // told apart.
  EXPECT_EQ(ports_.log(), (Log{"list", "open 24:0"}));
}

TEST_F(MidiServiceTest, AFailedOpenLeavesTheOpenPortOpenAndDelivering) {
  ports_.set_ports({kKeyboardA, kKeyboardB});
  ASSERT_TRUE(call("connect_midi", {{"portIndex", 0}}));
  // A refusal is used up by one open, so it has to be set again before each call that should fail.
  ports_.refuse_next_open(failure(Kind::kLibraryError, MidiSystem::kJack, "busy"));
  EXPECT_EQ(call("connect_midi", {{"portIndex", 1}}).error(),
            "could not open JACK MIDI input port: busy");
  // Now the index of the port that is already open: a failed second open of it must not cost the
  // first connection either.
  ports_.refuse_next_open(failure(Kind::kPortGone));
  EXPECT_EQ(call("connect_midi", {{"portIndex", 0}}).error(), "invalid port");
  // There is no "close" entry: the old connection is given up only once a new one exists.
  EXPECT_EQ(ports_.log(), (Log{"list", "open 20:0", "list", "open 24:0", "list", "open 20:0"}));

  const auto open = ports_.open_connections();
  ASSERT_EQ(open.size(), 1U);
  EXPECT_EQ(open[0]->port(), kKeyboardA);
  // Delivers through the first connection, to show that its handler still reaches the page and was
  // not merely left in the list.
  open[0]->deliver({0x90, 60, 100});
  EXPECT_EQ(events_.take(1), std::vector<json>{midi_event(144, 60, 100)});
}

// The port library says why an open failed; the page reads it in these words.
TEST_F(MidiServiceTest, EachKindOfOpenFailureInThePagesWords) {
  // A vanished port has a fixed text without the system's name. The others name the system and
  // then the reason, which is the library's own message for `kLibraryError`; `kNotConnected` adds
  // its code, here 17, in parentheses.
  const std::vector<std::pair<platform::MidiOpenFailure, std::string>> cases = {
      {failure(Kind::kPortGone), "invalid port"},
      {failure(Kind::kLibraryError, MidiSystem::kAlsaSequencer, "no such port"),
       "could not open ALSA sequencer MIDI input port: no such port"},
      {failure(Kind::kPortDidNotOpen, MidiSystem::kAlsaSequencer),
       "could not open ALSA sequencer MIDI input port: the port did not open"},
      {failure(Kind::kInputPortNotRegistered, MidiSystem::kJack),
       "could not open JACK MIDI input port: the input port was not registered"},
      {failure(Kind::kClientNotActivated, MidiSystem::kJack),
       "could not open JACK MIDI input port: the client was not activated"},
      {failure(Kind::kNotConnected, MidiSystem::kJack, "", 17),
       "could not open JACK MIDI input port: the port was not connected (17)"},
  };
  ports_.set_ports({kKeyboardA});
  for (const auto& [refusal, text] : cases) {
    // Set in each round, because the open in the round before used it up.
    ports_.refuse_next_open(refusal);
    const bridge::CommandResult answer = call("connect_midi", {{"portIndex", 0}});
    ASSERT_FALSE(answer) << text;
    EXPECT_EQ(answer.error(), text);
  }
  EXPECT_TRUE(ports_.open_connections().empty());
}

TEST_F(MidiServiceTest, ANewPortIsOpenedBeforeTheOldOneIsClosed) {
  ports_.set_ports({kKeyboardA, kKeyboardB});
  ASSERT_TRUE(call("connect_midi", {{"portIndex", 0}}));
  ASSERT_TRUE(call("connect_midi", {{"portIndex", 1}}));
  // The same port again: opened a second time, then the first connection closed.
  ASSERT_TRUE(call("connect_midi", {{"portIndex", 1}}));
  // From the second connect on, each "open" stands before the "close" of the connection it
  // replaces. In the last round two connections to 24:0 exist for a moment, so a port must not be
  // taken for closed just because it is being opened again.
  EXPECT_EQ(ports_.log(), (Log{"list", "open 20:0", "list", "open 24:0", "close 20:0", "list",
                               "open 24:0", "close 24:0"}));
  const auto open = ports_.open_connections();
  ASSERT_EQ(open.size(), 1U);
  // The remaining connection is the newest one, and closing its predecessor must not have cut its
  // way to the page.
  open[0]->deliver({0x80, 60, 64});
  EXPECT_EQ(events_.take(1), std::vector<json>{midi_event(128, 60, 64)});
}

TEST_F(MidiServiceTest, DisconnectAnswersNullWithOrWithoutAnOpenPort) {
  ports_.set_ports({kKeyboardA});
  // Nothing is open yet: the answer is null, not an error, and nothing is added to the log.
  EXPECT_EQ(call("disconnect_midi"), bridge::CommandResult(nullptr));
  ASSERT_TRUE(call("connect_midi", {{"portIndex", 0}}));
  EXPECT_EQ(call("disconnect_midi", {{"portIndex", 3}}), bridge::CommandResult(nullptr));
  EXPECT_EQ(call("disconnect_midi"), bridge::CommandResult(nullptr));
  // Three disconnects but one "close": only the call that found an open port did anything.
  EXPECT_EQ(ports_.log(), (Log{"list", "open 20:0", "close 20:0"}));
  EXPECT_TRUE(ports_.open_connections().empty());
}

TEST(MessageForwarder, ForwardsTheFirstThreeBytesOfMessagesOfThreeOrMore) {
  // 0xF0, then 2498 bytes of 0x11, then 0xF7. Only the first three bytes go to the page: 240, 17,
  // 17.
  std::vector<std::uint8_t> sysex(2500, 0x11);
  sysex.front() = 0xF0;
  sysex.back() = 0xF7;
  // A message without a payload here must not reach the page. The length decides, not the status
  // byte: a system exclusive message of three bytes passes, a program change of two does not.
  const struct {
    std::vector<std::uint8_t> message;
    std::optional<json> payload;
  } cases[] = {
      {{0x90, 60, 100}, json::array({144, 60, 100})},  // note on, first channel
      {{0x99, 60, 100}, json::array({153, 60, 100})},  // note on, channel 10
      {{0x90, 60, 0}, json::array({144, 60, 0})},      // a release, unchanged
      {{0x80, 60, 64}, json::array({128, 60, 64})},
      {{0xB0, 64, 127}, json::array({176, 64, 127})},  // sustain pedal
      {{0xE0, 0, 64}, json::array({224, 0, 64})},      // pitch bend
      {{0xF2, 1, 2}, json::array({242, 1, 2})},        // song position
      {sysex, json::array({240, 17, 17})},
      {{0xF0, 0x7E, 0xF7}, json::array({240, 126, 247})},
      {{0xC0, 5}, std::nullopt},     // program change
      {{0xD0, 90}, std::nullopt},    // channel pressure
      {{0xF1, 0x10}, std::nullopt},  // time-code quarter frame
      {{0xF8}, std::nullopt},        // clock
      {{0xFE}, std::nullopt},        // active sensing
      {{0xFF}, std::nullopt},
      {{}, std::nullopt},
  };
  EmittedEvents events;
  // Declared after `events`, so it is destroyed first and cannot call a sink that is gone.
  MessageForwarder forwarder(to_page(events.sink()), "Keystation 61");
  std::vector<json> expected;
  for (const auto& [message, payload] : cases) {
    forwarder.message(message);
    if (payload) {
      expected.push_back(json::array({"midi-message", *payload}));
    }
  }
  // All messages are compared in one list, so a short one passed on by mistake or a swapped pair
  // would show as a difference.
  EXPECT_EQ(events.take(expected.size()), expected);
  // Catches surplus events that come after the expected number has been reached.
  EXPECT_EQ(events.take_after_quiet(), std::vector<json>{});
}

TEST(MessageForwarder, AFailedEmitIsIgnored) {
  // Counted on the forwarder's thread, hence atomic, and declared outside the block so that it
  // outlives the forwarder.
  std::atomic<int> calls = 0;
  {
    MessageForwarder forwarder(
        to_page([&calls](std::string_view, const json&) {
          ++calls;
          return std::expected<void, std::string>(std::unexpected(std::string("nobody")));
        }),
        "Keystation 61");
    forwarder.message(std::vector<std::uint8_t>{0x90, 60, 100});
    forwarder.message(std::vector<std::uint8_t>{0x90, 62, 100});
    // Time for the forwarder's thread to emit both messages before the forwarder is destroyed.
    std::this_thread::sleep_for(100ms);
  }
  // The second message was still emitted after the first had failed: an error does not stop the
  // forwarder.
  EXPECT_EQ(calls, 2);
}

// The callback thread never waits, not even while the page's side is stuck: a full queue
// drops the newest messages, counts them and says so once; the rest arrive in order.
TEST(MessageForwarder, TheCallbackNeverWaitsAndAFullQueueDropsTheNewest) {
  std::mutex stuck;
  // Held by the test from the start, so the first emit blocks and the queue behind it fills up.
  std::unique_lock hold(stuck);
  std::atomic<std::uint64_t> emitted = 0;
  std::atomic<std::uint64_t> out_of_order = 0;
  ::testing::internal::CaptureStderr();
  {
    MessageForwarder forwarder(
        to_page([&](std::string_view, const json& payload) -> std::expected<void, std::string> {
          const std::lock_guard wait_until_released(stuck);
          // The number of events emitted before this one, which equals the index of the message as
          // long as only the newest are dropped.
          const std::uint64_t i = emitted++;
          // The index is spread over two data bytes of 7 bits each: message 300 is 0x90, 44, 2,
          // since 300 = 2 * 128 + 44. A gap or a swap breaks the match.
          if (payload != json::array({0x90, i % 128, i / 128 % 128})) {
            ++out_of_order;
          }
          return {};
        }),
        "Keystation 61");
    // Exactly 1000 more than fit, which is the number expected in the report below.
    constexpr std::uint64_t kSent = MessageForwarder::kQueueLength + 1000;
    const auto started = std::chrono::steady_clock::now();
    for (std::uint64_t i = 0; i < kSent; ++i) {
      forwarder.message(std::vector<std::uint8_t>{0x90, static_cast<std::uint8_t>(i % 128),
                                                  static_cast<std::uint8_t>(i / 128 % 128)});
    }
    // Measured while the mutex is still held: had `message` waited for the page's side, the loop
    // could not have ended.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
    hold.unlock();
    while (emitted < MessageForwarder::kQueueLength) {
      std::this_thread::sleep_for(10ms);
    }
    // Leaves time for an emit too many, which the exact count below would then reveal.
    std::this_thread::sleep_for(100ms);
  }
  // Read after the forwarder is gone, so that anything it writes while ending is included.
  const std::string said = ::testing::internal::GetCapturedStderr();
  // The message being emitted keeps its place until it has gone.
  EXPECT_EQ(emitted, MessageForwarder::kQueueLength);
  EXPECT_EQ(out_of_order, 0U);
  EXPECT_NE(said.find("1000 MIDI messages dropped: they came faster than they could be passed on"),
            std::string::npos)
      << said;
}

TEST_F(MidiServiceTest, ALostPortTellsThePageOnceAfterWhatCameBefore) {
  ports_.set_ports({kKeyboardA});
  ASSERT_TRUE(call("connect_midi", {{"portIndex", 0}}));
  // These pointers are valid only while the service keeps the connection; here nothing closes it
  // before the test ends.
  const auto open = ports_.open_connections();
  open[0]->deliver({0x90, 60, 100});
  // Called right after the message, without waiting for it to be emitted: the loss must queue
  // behind the message and not overtake it.
  open[0]->lose();
  // A port library may report the same loss again; the page must hear of it once.
  open[0]->lose();
  EXPECT_EQ(events_.take(2),
            (std::vector<json>{midi_event(144, 60, 100),
                               json::array({"midi-disconnected", "Keystation 61"})}));
  EXPECT_EQ(events_.take_after_quiet(), std::vector<json>{});
}

// Raw events as a JACK port delivers them, split into the messages the page is handed.
TEST(MidiStreamParser, RunningStatusRealtimeBytesAndUnfinishedSystemExclusive) {
  using Bytes = std::vector<std::uint8_t>;
  // In running status a message without a status byte takes the last one: 0x90, 60, 100, 64, 100
  // gives two note ons. A real-time byte is delivered at once, even inside another message, and
  // leaves running status alone; system common and system exclusive messages end it. An unfinished
  // system exclusive message is delivered when its event ends or a new status byte comes, an
  // unfinished note is discarded. Of a system exclusive message at most the first three bytes are
  // handed on.
  const struct {
    std::string_view what;
    std::vector<Bytes> events;
    std::vector<Bytes> messages;
  } cases[] = {
      {"one note on", {{0x90, 60, 100}}, {{0x90, 60, 100}}},
      {"running status in one event",
       {{0x90, 60, 100, 64, 100}},
       {{0x90, 60, 100}, {0x90, 64, 100}}},
      {"running status across events",
       {{0x90, 60, 100}, {64, 0}},
       {{0x90, 60, 100}, {0x90, 64, 0}}},
      {"program change then running status", {{0xC0, 5, 6}}, {{0xC0, 5}, {0xC0, 6}}},
      {"a data byte with no status", {{60, 100}, {0x80, 60, 0}}, {{0x80, 60, 0}}},
      {"system common ends running status",
       {{0x90, 60, 100}, {0xF3, 1}, {62, 100}},
       {{0x90, 60, 100}, {0xF3, 1}}},
      {"clock inside a note", {{0x90, 0xF8, 60, 100}}, {{0xF8}, {0x90, 60, 100}}},
      {"clock keeps running status",
       {{0x90, 60, 100}, {0xF8}, {62, 100}},
       {{0x90, 60, 100}, {0xF8}, {0x90, 62, 100}}},
      {"a whole sysex", {{0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7}}, {{0xF0, 0x7E, 0x7F}}},
      {"a sysex ends running status",
       {{0x90, 60, 100}, {0xF0, 1, 0xF7}, {62, 100}},
       {{0x90, 60, 100}, {0xF0, 1, 0xF7}}},
      {"a sysex without its end, ended by its event",
       {{0xF0, 0x7E, 0x7F, 0x06}, {0x90, 60, 100}},
       {{0xF0, 0x7E, 0x7F}, {0x90, 60, 100}}},
      {"a sysex without its end, then data in the next event",
       {{0xF0, 1, 2}, {60, 100, 0xF7}},
       {{0xF0, 1, 2}}},
      {"a sysex ended by a new status byte",
       {{0xF0, 1, 2, 3, 0x90, 60, 100}},
       {{0xF0, 1, 2}, {0x90, 60, 100}}},
      {"clock inside a sysex", {{0xF0, 1, 0xF8, 2, 0xF7}}, {{0xF8}, {0xF0, 1, 2}}},
      {"a short sysex", {{0xF0, 0xF7}}, {{0xF0, 0xF7}}},
      {"an end without a start", {{0xF7, 60, 100}}, {}},
      {"a note cut short by its event", {{0x90, 60}, {0x80, 60, 0}}, {{0x80, 60, 0}}},
      {"a note cut short by a status byte", {{0x90, 60, 0x80, 60, 0}}, {{0x80, 60, 0}}},
      {"tune request", {{0xF6}}, {{0xF6}}},
  };
  for (const auto& [what, events, messages] : cases) {
    // A fresh parser for each case, because running status is kept from one event to the next.
    platform::MidiStreamParser parser;
    std::vector<Bytes> delivered;
    for (const Bytes& event : events) {
      // Called once for each finished message: twice for one event in running status, not at all
      // for an event that finishes none. The bytes are copied because the span is only a view.
      parser.event(event, [&delivered](std::span<const std::uint8_t> message) {
        delivered.emplace_back(message.begin(), message.end());
      });
    }
    EXPECT_EQ(delivered, messages) << what;
  }
}

// From the callback thread to the queue the main loop takes from: every message, in order,
// while the main loop's side takes batches; closing the port while messages still come in
// waits for the callback thread, which never waits on the service.
TEST(MidiServiceThreads, MessagesFromTheCallbackThreadKeepTheirOrder) {
  // The wake callback does nothing, since this test asks for pending events in a loop.
  bridge::EventHub hub([] {});
  // Without a listener the hub would drop the events at once.
  ASSERT_TRUE(hub.listen("midi-message", 1));
  testing::FakeMidiPorts ports;
  ports.set_ports({kKeyboardA});
  // Made after the hub and the ports it refers to, so it is destroyed before them. It is called
  // directly here, without a worker in between.
  MidiService service(ports, to_page([&hub](std::string_view event, const json& payload) {
                        return hub.emit(event, payload);
                      }));
  ASSERT_TRUE(service.connect(0));

  // As many as the hub's backlog holds, so none is dropped however far behind this side falls.
  constexpr int kCount = static_cast<int>(bridge::EventHub::kBacklogLimit);
  ports.open_connections()[0]->deliver_from_thread(kCount);
  std::vector<json> received;
  // Ends the loop if a message gets lost; the size check below then fails instead of the test
  // running forever.
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (received.size() < kCount && std::chrono::steady_clock::now() < deadline) {
    for (bridge::EventDelivery& delivery : hub.take_pending()) {
      received.push_back(std::move(delivery.payload));
    }
  }
  ASSERT_EQ(received.size(), kCount);
  for (int i = 0; i < kCount; ++i) {
    // The same split of the index as in the sender's thread: message 130 is 0x90, 2, 1.
    ASSERT_EQ(received[i], json::array({0x90, i % 128, i / 128 % 128})) << i;
  }

  // Far more than can be sent before the disconnect, so the port is closed in the middle of the
  // stream. The connection's destructor sets its stop flag and joins the sender, which leaves its
  // loop at the next check.
  ports.open_connections()[0]->deliver_from_thread(1'000'000'000);
  // Runs on a thread of its own so that the test can limit the wait: if the callback thread and
  // the disconnect waited for each other, the check below would report it after 10 s.
  auto closed = std::async(std::launch::async, [&service] { service.disconnect(); });
  ASSERT_EQ(closed.wait_for(10s), std::future_status::ready);
  EXPECT_TRUE(ports.open_connections().empty());
}

TEST(MidiServiceThreads, CommandsRunOnTheWorkerInTheOrderCalled) {
  testing::FakeMidiPorts ports;
  ports.set_ports({kKeyboardA, kSynth});
  EmittedEvents events;
  bridge::CommandRegistry registry;
  // Declared outside the block: the promises must exist for as long as the worker can still
  // answer.
  std::vector<std::promise<bridge::CommandResult>> answers(4);
  {
    MidiWorker midi("MIDI", SerialWorker::AtEnd::kDropQueued, std::ref(ports),
                    to_page(events.sink()));
    ASSERT_TRUE(add_midi_commands(registry, midi));
    const std::pair<std::string_view, json> calls[] = {
        {"connect_midi", {{"portIndex", 0}}},
        {"connect_midi", {{"portIndex", 1}}},
        {"list_midi_ports", json::object()},
        {"disconnect_midi", json::object()},
    };
    // All four are dispatched without waiting for an answer, so their order depends on the
    // worker's queue alone.
    for (std::size_t i = 0; i < answers.size(); ++i) {
      registry.dispatch("main", calls[i].first, calls[i].second,
                        bridge::Reply(
                            [&answers, i](bridge::CommandResult result) {
                              answers[i].set_value(std::move(result));
                            },
                            "dropped"));
    }
    // Waits inside the block, because a worker that ends with `kDropQueued` would discard commands
    // still in its queue.
    for (auto& answer : answers) {
      ASSERT_EQ(answer.get_future().wait_for(5s), std::future_status::ready);
    }
  }
  // By command: the first connect lists and opens 20:0; the second lists, opens 28:0 and closes
  // 20:0; then comes the listing, and last the disconnect closes 28:0.
  EXPECT_EQ(ports.log(),
            (Log{"list", "open 20:0", "list", "open 28:0", "close 20:0", "list", "close 28:0"}));
}

}  // namespace
}  // namespace keyvane::midi
