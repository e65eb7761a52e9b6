#include "web/app_origin.hpp"

#include <algorithm>
#include <cctype>

#include "app_config.hpp"
#include "web/url_scheme.hpp"

namespace keyvane::web {
namespace {

bool equals_ignoring_case(std::string_view a, std::string_view b) {
  return std::ranges::equal(
      a, b, [](unsigned char x, unsigned char y) { return std::tolower(x) == std::tolower(y); });
}

}  // namespace

bool is_app_origin(std::string_view url) {
  const auto scheme = url_scheme(url);
  if (scheme != config::kAssetScheme) {
    return false;
  }
  std::string_view rest = url.substr(scheme->size() + 1);
  if (!rest.starts_with("//")) {
    return false;
  }
  rest.remove_prefix(2);
  // The authority must be the bare host: no user, no port, nothing that only looks alike.
  const std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
  return equals_ignoring_case(authority, config::kAssetHost);
}

}  // namespace keyvane::web
