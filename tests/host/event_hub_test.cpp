// Events from the host to the page: the name rule, who is listening, emit order across
// threads, and the script that hands them to the page.

#include "bridge/event_hub.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "bridge/command_registry.hpp"
#include "bridge/event_commands.hpp"

namespace keyvane::bridge {
namespace {

using nlohmann::json;

constexpr std::string_view kNameRule =
    "Event name must include only alphanumeric characters, `-`, `/`, `:` and `_`.";

TEST(EventName, LettersAndDigitsOfAnyScriptAndFourSigns) {
  const struct {
    std::string_view name;
    bool valid;
  } cases[] = {
      {"midi-message", true},
      {"a/b:c_d-9", true},
      {"", true},
      {"\xed\x95\x9c\xea\xb8\x80", true},  // Korean letters
      {"\xd9\xa3", true},                  // an Arabic-Indic digit
      {"caf\xc3\xa9", true},
      {"midi message", false},
      {"midi.message", false},
      {"midi*", false},
      {"\xe2\x99\xaf", false},  // a music sign is no letter
      {"\xc3", false},          // a cut-off sequence
      {"\xc0\xaf", false},      // an overlong "/"
      {"\xed\xa0\x80", false},  // a surrogate
      {std::string_view("a\0b", 3), false},
  };
  for (const auto& [name, valid] : cases) {
    EXPECT_EQ(is_valid_event_name(name), valid) << name;
  }
}

class EventHubTest : public ::testing::Test {
 protected:
  std::atomic<int> wakes_{0};
  EventHub hub_{[this] { ++wakes_; }};
};

TEST_F(EventHubTest, AnEventReachesEachListenerOfItsNameOnly) {
  ASSERT_TRUE(hub_.listen("midi-message", 1));
  ASSERT_TRUE(hub_.listen("midi-message", 4));
  ASSERT_TRUE(hub_.listen("other", 2));
  ASSERT_TRUE(hub_.emit("midi-message", json::array({144, 60, 100})));
  ASSERT_TRUE(hub_.emit("nobody-listens", 1));
  const auto pending = hub_.take_pending();
  ASSERT_EQ(pending.size(), 1U);
  EXPECT_EQ(pending[0].event, "midi-message");
  EXPECT_EQ(pending[0].payload, json::array({144, 60, 100}));
  EXPECT_EQ(pending[0].listener_ids, (std::vector<std::uint64_t>{1, 4}));
  EXPECT_TRUE(hub_.take_pending().empty());
}

TEST_F(EventHubTest, NothingIsKeptForListenersThatComeLater) {
  ASSERT_TRUE(hub_.emit("midi-message", 1));
  ASSERT_TRUE(hub_.listen("midi-message", 1));
  EXPECT_TRUE(hub_.take_pending().empty());
  EXPECT_EQ(wakes_, 0);
  hub_.unlisten("midi-message", 1);
  ASSERT_TRUE(hub_.emit("midi-message", 2));
  EXPECT_TRUE(hub_.take_pending().empty());
}

TEST_F(EventHubTest, InvalidNamesAreRefusedAndNothingIsSent) {
  ASSERT_TRUE(hub_.listen("midi-message", 1));
  EXPECT_EQ(hub_.emit("midi message", 1).error(), kNameRule);
  EXPECT_EQ(hub_.listen("a b", 2).error(), kNameRule);
  EXPECT_TRUE(hub_.take_pending().empty());
}

TEST_F(EventHubTest, EventsFromAnotherThreadKeepTheirOrderAndWakeOncePerBatch) {
  ASSERT_TRUE(hub_.listen("tick", 7));
  // More than a MIDI flood may keep waiting: no other event is ever dropped, however far behind
  // this side falls.
  constexpr int kCount = 3 * static_cast<int>(EventHub::kBacklogLimit);
  std::thread emitter([this] {
    for (int i = 0; i < kCount; ++i) {
      ASSERT_TRUE(hub_.emit("tick", i));
    }
  });
  // The main loop's side, taking whatever has arrived, while the emitter runs.
  std::vector<int> received;
  while (received.size() < kCount) {
    for (const EventDelivery& delivery : hub_.take_pending()) {
      received.push_back(delivery.payload.get<int>());
    }
  }
  emitter.join();
  for (int i = 0; i < kCount; ++i) {
    ASSERT_EQ(received[i], i);
  }
  // A wake only when deliveries start to wait, not one per event.
  EXPECT_GE(wakes_, 1);
  EXPECT_LE(wakes_, kCount);
}

// Only MIDI messages can flood: any other event waits, however many there are.
TEST_F(EventHubTest, NoOtherEventIsDroppedHoweverFarBehindThePageFalls) {
  ASSERT_TRUE(hub_.listen("probe-tick", 1));
  constexpr int kSent = 3 * static_cast<int>(EventHub::kBacklogLimit);
  for (int i = 0; i < kSent; ++i) {
    ASSERT_TRUE(hub_.emit("probe-tick", i));
  }
  const std::vector<EventDelivery> taken = hub_.take_pending();
  ASSERT_EQ(taken.size(), static_cast<std::size_t>(kSent));
  for (int i = 0; i < kSent; ++i) {
    ASSERT_EQ(taken[i].payload.get<int>(), i);
  }
}

TEST_F(EventHubTest, ADocumentThatGoesTakesItsListenersAndQueueAlong) {
  ASSERT_TRUE(hub_.listen("midi-message", 1));
  ASSERT_TRUE(hub_.emit("midi-message", 1));
  hub_.forget_listeners();
  EXPECT_TRUE(hub_.take_pending().empty());
  ASSERT_TRUE(hub_.emit("midi-message", 2));
  EXPECT_TRUE(hub_.take_pending().empty());
}

// A page that cannot keep up with a flood: the backlog of that name stays bounded, the oldest
// go first, the rest keep their order, other events are never dropped for it, and the drops
// are reported in one line once the page has caught up.
TEST_F(EventHubTest, AFloodKeepsTheNewestUpToTheLimitAndReportsTheDropsOnce) {
  ASSERT_TRUE(hub_.listen("midi-message", 1));
  ASSERT_TRUE(hub_.listen("update-progress", 2));
  ASSERT_TRUE(hub_.emit("update-progress", 1));
  constexpr int kSent = static_cast<int>(EventHub::kBacklogLimit) + 300;
  for (int i = 0; i < kSent; ++i) {
    ASSERT_TRUE(hub_.emit("midi-message", i));
  }
  ::testing::internal::CaptureStderr();
  std::vector<EventDelivery> taken = hub_.take_pending(100);
  const std::string while_behind = ::testing::internal::GetCapturedStderr();
  ::testing::internal::CaptureStderr();
  for (auto& delivery : hub_.take_pending()) {
    taken.push_back(std::move(delivery));
  }
  const std::string caught_up = ::testing::internal::GetCapturedStderr();

  ASSERT_EQ(taken.size(), EventHub::kBacklogLimit + 1);
  EXPECT_EQ(taken[0].event, "update-progress");
  for (std::size_t i = 1; i < taken.size(); ++i) {
    ASSERT_EQ(taken[i].payload, json(299 + i)) << i;
  }
  EXPECT_EQ(while_behind, "");
  EXPECT_EQ(caught_up,
            "Keyvane: 300 \"midi-message\" events dropped, the oldest first: the page was 1024 "
            "of them behind\n");

  // Caught up: the count starts again.
  ::testing::internal::CaptureStderr();
  ASSERT_TRUE(hub_.emit("midi-message", 0));
  EXPECT_EQ(hub_.take_pending().size(), 1U);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

TEST(DeliveryScript, HandsTheBatchToThePageAsAsciiJson) {
  const std::vector<EventDelivery> batch = {
      {"midi-message", json::array({144, 60, 100}), {1, 3}},
      {"note", "D\xe2\x99\xad </script>", {2}},
  };
  EXPECT_EQ(delivery_script(batch),
            "window.__keyvaneHostDeliver([[\"midi-message\",[144,60,100],[1,3]],"
            "[\"note\",\"D\\u266d </script>\",[2]]]);");
}

TEST(EventCommands, ListenAndUnlistenThroughTheRegistry) {
  EventHub hub([] {});
  CommandRegistry registry;
  ASSERT_TRUE(add_event_commands(registry, hub));
  const auto call = [&registry](std::string_view name, const json& args) {
    CommandResult answer = std::unexpected(std::string("no answer"));
    registry.dispatch("main", name, args, Reply([&answer](CommandResult r) { answer = r; }, ""));
    return answer;
  };
  EXPECT_EQ(call("event.listen", {{"event", "midi-message"}, {"handler", 3}}), CommandResult(3));
  ASSERT_TRUE(hub.emit("midi-message", 1));
  EXPECT_EQ(hub.take_pending().size(), 1U);
  EXPECT_EQ(call("event.unlisten", {{"event", "midi-message"}, {"eventId", 3}}),
            CommandResult(nullptr));
  ASSERT_TRUE(hub.emit("midi-message", 1));
  EXPECT_TRUE(hub.take_pending().empty());

  const struct {
    json args;
    std::string error;
  } refusals[] = {
      {{{"event", "midi message"}, {"handler", 1}}, std::string(kNameRule)},
      {{{"handler", 1}},
       "invalid args `event` for command `listen`: command listen missing required key event"},
      {{{"event", "x"}},
       "invalid args `handler` for command `listen`: command listen missing required key "
       "handler"},
      {{{"event", "x"}, {"handler", "1"}},
       "invalid args `handler` for command `listen`: [json.exception.type_error.302] type must "
       "be number, but is string"},
      {{{"event", "x"}, {"handler", -1}},
       "invalid args `handler` for command `listen`: invalid value: -1, expected an unsigned "
       "integer"},
      {{{"event", "x"}, {"handler", 1.5}},
       "invalid args `handler` for command `listen`: invalid value: 1.5, expected an unsigned "
       "integer"},
  };
  for (const auto& [args, error] : refusals) {
    EXPECT_EQ(call("event.listen", args), CommandResult(std::unexpected(error))) << args;
  }
}

}  // namespace
}  // namespace keyvane::bridge
