#pragma once

namespace keyvane::platform {

// Whether the code point is a letter or a digit in Unicode's sense (any script), from the
// platform's own character tables.
bool is_letter_or_digit(char32_t code_point);

}  // namespace keyvane::platform
