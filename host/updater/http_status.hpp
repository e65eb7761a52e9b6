#pragma once

#include <string>

namespace keyvane::updater {

// "404 Not Found": the code and its standard reason phrase, or the code alone for one
// without a standard phrase.
std::string status_line(long status);

}  // namespace keyvane::updater
