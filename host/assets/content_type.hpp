#pragma once

#include <string_view>

namespace keyvane::assets {

// The Content-Type for a path, by its extension (case-insensitive).
std::string_view content_type_for(std::string_view path);

}  // namespace keyvane::assets
