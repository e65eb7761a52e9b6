#include "bridge/delivery_pacer.hpp"

#include <algorithm>

namespace keyvane::bridge {

void DeliveryPacer::finished(std::size_t events, std::chrono::steady_clock::duration took) {
  if (events == 0) {
    return;
  }
  const auto per_event = std::max<std::chrono::steady_clock::duration::rep>(
      1, std::chrono::duration_cast<std::chrono::steady_clock::duration>(took).count() /
             static_cast<std::chrono::steady_clock::duration::rep>(events));
  const auto fits = static_cast<std::size_t>(
      std::chrono::duration_cast<std::chrono::steady_clock::duration>(kBudget).count() / per_event);
  // Grows by doubling at most, so one quick batch does not bring on a huge one.
  batch_size_ = std::clamp<std::size_t>(fits, 1, std::min(kLargestBatch, batch_size_ * 2));
}

}  // namespace keyvane::bridge
