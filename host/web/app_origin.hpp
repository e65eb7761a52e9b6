#pragma once

#include <string_view>

namespace keyvane::web {

// True for URLs of the application's own origin (keyvane://localhost); only their documents
// get the bridge.
bool is_app_origin(std::string_view url);

}  // namespace keyvane::web
