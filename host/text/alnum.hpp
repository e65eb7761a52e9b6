#pragma once

namespace keyvane::text {

// Whether a code point is a letter or a digit in the Unicode sense (ICU's u_isalnum: the
// general categories L* and Nd), from a table written at build time.
bool is_letter_or_digit(char32_t c);

}  // namespace keyvane::text
