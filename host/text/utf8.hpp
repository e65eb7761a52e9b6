#pragma once

#include <optional>
#include <string_view>

namespace keyvane::text {

// Decodes the UTF-8 sequence at the front of `text` and drops it from `text`. Nothing, and
// `text` unchanged, for an empty or malformed front: a stray continuation byte, a truncated
// sequence, an overlong form, a surrogate or a value above U+10FFFF.
std::optional<char32_t> take_code_point(std::string_view& text);

// Every byte belongs to a well-formed UTF-8 sequence, as take_code_point reads them.
bool is_valid_utf8(std::string_view bytes);

}  // namespace keyvane::text
