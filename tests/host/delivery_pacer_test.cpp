// How many waiting events go to the page at once: sized by what the last batch cost, and
// taken oldest first.

#include "bridge/delivery_pacer.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <vector>

#include "bridge/event_hub.hpp"

namespace keyvane::bridge {
namespace {

using namespace std::chrono_literals;

TEST(DeliveryPacer, BatchesFitTheBudgetAndGrowByDoublingAtMost) {
  DeliveryPacer pacer;
  EXPECT_EQ(pacer.batch_size(), 1U);
  const struct {
    std::size_t events;
    std::chrono::microseconds took;
    std::size_t next;
  } steps[] = {
      {1, 100us, 2},  // cheap: grows, but only by doubling
      {2, 100us, 4},   {4, 100us, 8},
      {8, 100us, 16},  {16, 16000us, 8},  // 1 ms each: eight fit in 8 ms
      {8, 40000us, 1},                    // 5 ms each (a redraw per event): one at a time
      {1, 20000us, 1},                    // slower than the budget: still one
      {1, 10us, 2},    {0, 0us, 2},       // nothing was sent: nothing learnt
  };
  for (const auto& [events, took, next] : steps) {
    pacer.finished(events, took);
    EXPECT_EQ(pacer.batch_size(), next) << events << " in " << took.count() << " us";
  }
  for (int i = 0; i < 20; ++i) {
    pacer.finished(pacer.batch_size(), 1us);
  }
  EXPECT_EQ(pacer.batch_size(), DeliveryPacer::kLargestBatch);
}

TEST(EventHubBatches, TheOldestGoFirstAndTheRestWait) {
  int wakes = 0;
  EventHub hub([&wakes] { ++wakes; });
  ASSERT_TRUE(hub.listen("midi-message", 1));
  for (int i = 0; i < 5; ++i) {
    ASSERT_TRUE(hub.emit("midi-message", i));
  }
  std::vector<int> taken;
  for (std::size_t at_most : {2U, 2U, 2U, 2U}) {
    for (const EventDelivery& delivery : hub.take_pending(at_most)) {
      taken.push_back(delivery.payload.get<int>());
    }
  }
  EXPECT_EQ(taken, (std::vector<int>{0, 1, 2, 3, 4}));
  EXPECT_EQ(wakes, 1);
}

}  // namespace
}  // namespace keyvane::bridge
