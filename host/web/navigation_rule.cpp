/*
 * Judges a navigation by its URL first; the frame and the user's gesture count only for URLs
 * outside the application's origin.
 */
#include "web/navigation_rule.hpp"

#include "web/app_origin.hpp"
#include "web/openable_url.hpp"

namespace keyvane::web {

NavigationVerdict judge_navigation(const Navigation& navigation) {
  if (is_app_origin(navigation.url)) {
    return NavigationVerdict::kAllow;
  }
  if (navigation.main_frame && navigation.user_gesture && is_openable_url(navigation.url)) {
    return NavigationVerdict::kOpenExternally;
  }
  return NavigationVerdict::kRefuse;
}

}  // namespace keyvane::web
