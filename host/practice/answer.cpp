/*
 * Order statistics over integers: median_of leaves its vector sorted, as p90_of_sorted needs, so
 * one vector can go through both in that order.
 */
#include "practice/answer.hpp"

#include <algorithm>

namespace keyvane::practice {

std::optional<double> median_of(std::vector<std::int64_t>& values) {
  if (values.empty()) {
    return std::nullopt;
  }
  std::ranges::sort(values);
  const std::size_t middle = values.size() / 2;
  if (values.size() % 2 == 1) {
    return static_cast<double>(values[middle]);
  }
  // Converted before adding, so two large values cannot overflow the integer sum.
  return (static_cast<double>(values[middle - 1]) + static_cast<double>(values[middle])) / 2.0;
}

std::optional<std::int64_t> p90_of_sorted(const std::vector<std::int64_t>& values) {
  if (values.empty()) {
    return std::nullopt;
  }
  // For 11 values, 108 / 10 gives rank 10, the second largest.
  const std::size_t rank = (values.size() * 9 + 9) / 10;  // ceil(0.9 n), at least 1
  return values[rank - 1];
}

}  // namespace keyvane::practice
