/*
 * Matches ids exactly, case included, against the page's fixed tables, and judges mode ids by
 * their shape alone.
 */
#include "practice/chord_ids.hpp"

#include <algorithm>

namespace keyvane::practice {

bool is_root_id(std::string_view id) {
  return std::ranges::find(kRootIds, id) != kRootIds.end();
}

bool is_quality_id(std::string_view id) {
  return std::ranges::find(kQualityIds, id) != kQualityIds.end();
}

bool is_voicing_type_id(std::string_view id) {
  return std::ranges::find(kVoicingTypeIds, id) != kVoicingTypeIds.end();
}

bool is_mode_id(std::string_view id) {
  constexpr std::size_t kLongest = 32;
  // The empty check is needed because all_of is true for an empty range.
  return !id.empty() && id.size() <= kLongest && std::ranges::all_of(id, [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-';
  });
}

}  // namespace keyvane::practice
