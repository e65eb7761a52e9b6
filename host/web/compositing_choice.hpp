#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace keyvane::web {

// Whether the web view composites its page with the GPU (or the software GL that stands in
// for one) or paints it directly.
enum class Compositing { kNever, kAlways };

// The environment variable that overrides the window shell's own choice.
inline constexpr std::string_view kCompositingVariable = "KEYVANE_HARDWARE_ACCELERATION";

// The variable's value read as an override: "never" or "always"; unset or empty overrides
// nothing. Anything else is an error naming the values that are understood.
std::expected<std::optional<Compositing>, std::string> read_compositing_override(
    std::optional<std::string_view> variable);

}  // namespace keyvane::web
