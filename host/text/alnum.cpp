#include "text/alnum.hpp"

#include <algorithm>
#include <iterator>

namespace keyvane::text {
namespace {

struct Range {
  char32_t first;
  char32_t last;
};

// Sorted, disjoint ranges; a table rather than ICU so that Windows needs no icu.dll.
constexpr Range kLettersAndDigits[] = {
#include "text/alnum_ranges.inc"
};

}  // namespace

bool is_letter_or_digit(char32_t c) {
  const auto* after = std::upper_bound(std::begin(kLettersAndDigits), std::end(kLettersAndDigits),
                                       c, [](char32_t v, const Range& r) { return v < r.first; });
  return after != std::begin(kLettersAndDigits) && c <= std::prev(after)->last;
}

}  // namespace keyvane::text
