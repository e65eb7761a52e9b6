#include "web/navigation_rule.hpp"

#include "web/app_origin.hpp"
#include "web/openable_url.hpp"

namespace keyvane::web {

NavigationVerdict judge_navigation(std::string_view url) {
  if (is_app_origin(url)) {
    return NavigationVerdict::kAllow;
  }
  if (is_openable_url(url)) {
    return NavigationVerdict::kOpenExternally;
  }
  return NavigationVerdict::kRefuse;
}

}  // namespace keyvane::web
