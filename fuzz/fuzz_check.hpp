#pragma once

// What the fuzz targets share: a property that fails stops the run with the input saved.

#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace keyvane::fuzz {

// Like assert, but also in release builds, and saying which property broke.
inline void require(bool holds, std::string_view property) {
  if (!holds) {
    std::fprintf(stderr, "property broken: %.*s\n", static_cast<int>(property.size()),
                 property.data());
    std::abort();
  }
}

}  // namespace keyvane::fuzz
