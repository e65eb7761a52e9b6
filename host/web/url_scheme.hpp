#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace keyvane::web {

// The scheme of an absolute URL in lower case ("HTTPS://x" -> "https"), or nothing when the
// text does not start with a valid scheme followed by ':'.
std::optional<std::string> url_scheme(std::string_view url);

}  // namespace keyvane::web
