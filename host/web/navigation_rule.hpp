#pragma once

#include <string_view>

namespace keyvane::web {

enum class NavigationVerdict {
  kAllow,           // the application's own origin
  kOpenExternally,  // http, https, mailto, tel: handed to the URL opener, the frame stays
  kRefuse,          // anything else
};

// What the window does with a navigation of any of its frames, or a new-window request.
NavigationVerdict judge_navigation(std::string_view url);

}  // namespace keyvane::web
