#pragma once

#include <chrono>
#include <cstddef>

namespace keyvane::bridge {

// How many waiting events go to the page in one script evaluation. One evaluation at a time,
// each sized to keep the page busy for about kBudget: cheap listeners get large batches, and
// a listener that redraws on every event (the live staff) gets a few at a time, so a key
// press that comes during a flood of events waits for one small batch, not for the flood.
// Events that do not come in a flood go out one by one, as soon as they come.
class DeliveryPacer {
 public:
  static constexpr std::chrono::microseconds kBudget{8000};
  static constexpr std::size_t kLargestBatch = 512;

  std::size_t batch_size() const { return batch_size_; }

  // A batch of `events` took `took`, from handing it to the page to the page's answer.
  void finished(std::size_t events, std::chrono::steady_clock::duration took);

 private:
  std::size_t batch_size_ = 1;
};

}  // namespace keyvane::bridge
