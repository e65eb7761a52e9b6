// Unicode character classes from GLib's tables.

#include <glib.h>

#include "platform/unicode.hpp"

namespace keyvane::platform {

bool is_letter_or_digit(char32_t code_point) {
  return g_unichar_isalnum(static_cast<gunichar>(code_point)) != FALSE;
}

}  // namespace keyvane::platform
