#pragma once

#include <string_view>

namespace keyvane::web {

// The URL opener's rule: only mailto:, tel:, http:// and https:// URLs (with a host, and no
// control characters) may be handed to the system; a mailto: whose query has an "attach" or
// "attachment" field may not, since mail programs attach the local file it names.
bool is_openable_url(std::string_view url);

}  // namespace keyvane::web
