// The host's share of a MIDI message's way to the page: the callback thread's side (the length
// rule and the lock-free queue, while the forwarder's thread empties it into the event hub),
// and the main loop's side that takes the hub's queue and writes the script for the page.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "bridge/event_hub.hpp"
#include "midi/message_forwarder.hpp"
#include "midi/midi_commands.hpp"

namespace {

using namespace keyvane;

// One note on, from the callback into the forwarder's queue.
void BM_MidiMessageQueued(benchmark::State& state) {
  bridge::EventHub hub([] {});
  (void)hub.listen("midi-message", 1);
  midi::MessageForwarder forwarder(
      midi::to_page([&hub](std::string_view event, const nlohmann::json& payload) {
        return hub.emit(event, payload);
      }),
      "bench");
  const std::vector<std::uint8_t> note_on = {0x90, 60, 100};
  std::int64_t queued = 0;
  for (auto _ : state) {
    forwarder.message(note_on);
    if (++queued % 1024 == 0) {
      state.PauseTiming();
      benchmark::DoNotOptimize(hub.take_pending());
      state.ResumeTiming();
    }
  }
  state.SetItemsProcessed(queued);
}
BENCHMARK(BM_MidiMessageQueued);

// A batch of queued note messages taken on the main loop and written as one script, as a
// loop that is behind meets them (1 = the usual case of one message per loop turn).
void BM_MidiBatchToScript(benchmark::State& state) {
  bridge::EventHub hub([] {});
  (void)hub.listen("midi-message", 1);
  const nlohmann::json note_on = nlohmann::json::array({0x90, 60, 100});
  for (auto _ : state) {
    state.PauseTiming();
    for (std::int64_t i = 0; i < state.range(0); ++i) {
      (void)hub.emit("midi-message", note_on);
    }
    state.ResumeTiming();
    const auto batch = hub.take_pending();
    benchmark::DoNotOptimize(bridge::delivery_script(batch));
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_MidiBatchToScript)->Arg(1)->Arg(16)->Arg(256);

}  // namespace
