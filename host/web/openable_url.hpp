#pragma once

#include <string_view>

namespace keyvane::web {

// The URL opener's rule: only mailto:, tel:, http:// and https:// URLs (with a host, and no
// control characters) may be handed to the system.
bool is_openable_url(std::string_view url);

}  // namespace keyvane::web
