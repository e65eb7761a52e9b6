#pragma once

#include <string_view>

namespace keyvane::assets {

// The 16 x 16 RGBA PNG of the application icon, shown by the window itself.
extern const std::string_view kWindowIconPng;

}  // namespace keyvane::assets
