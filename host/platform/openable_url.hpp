#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace keyvane::platform {

// The URL opener's rule: only mailto:, tel:, http:// and https:// URLs are handed to the
// system; anything else answers "Not allowed to open url <url>".
std::expected<void, std::string> check_openable_url(std::string_view url);

}  // namespace keyvane::platform
