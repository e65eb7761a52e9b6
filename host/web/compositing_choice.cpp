/*
 * Maps the variable's text to an optional choice, keeping no override, a valid override and an
 * unusable value apart.
 */
#include "web/compositing_choice.hpp"

namespace keyvane::web {

std::expected<std::optional<Compositing>, std::string> read_compositing_override(
    std::optional<std::string_view> variable) {
  if (!variable.has_value() || variable->empty()) {
    return std::nullopt;
  }
  if (*variable == "never") {
    return Compositing::kNever;
  }
  if (*variable == "always") {
    return Compositing::kAlways;
  }
  // The match is exact, so "Always" ends up here as well.
  return std::unexpected(std::string(kCompositingVariable) +
                         " must be \"never\" or \"always\", not \"" + std::string(*variable) +
                         "\"; it is ignored");
}

}  // namespace keyvane::web
