#pragma once

#include <string_view>

namespace keyvane::web {

enum class NavigationVerdict {
  kAllow,           // the application's own origin
  kOpenExternally,  // handed to the URL opener; the window stays where it is
  kRefuse,          // anything else
};

// A navigation as the web view reports it.
struct Navigation {
  std::string_view url;
  bool main_frame = false;    // of the window's document (or a request for a new window)
  bool user_gesture = false;  // started by a click or a key press of the user
};

// What the window does with a navigation of any of its frames, or a new-window request: our
// own origin loads; an http, https, mailto or tel URL goes to the URL opener only when the user
// asked for it in the main frame, so no page can start the browser on its own; everything
// else stays refused.
NavigationVerdict judge_navigation(const Navigation& navigation);

}  // namespace keyvane::web
