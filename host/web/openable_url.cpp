#include "web/openable_url.hpp"

#include <algorithm>

#include "web/url_scheme.hpp"

namespace keyvane::web {
namespace {

bool has_control_character(std::string_view url) {
  return std::ranges::any_of(url, [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7f;
  });
}

}  // namespace

bool is_openable_url(std::string_view url) {
  // A control character (NUL above all) would change what the system program receives.
  if (has_control_character(url)) {
    return false;
  }
  const auto scheme = url_scheme(url);
  if (!scheme) {
    return false;
  }
  const std::string_view rest = url.substr(scheme->size() + 1);
  if (*scheme == "mailto" || *scheme == "tel") {
    return true;
  }
  if (*scheme == "http" || *scheme == "https") {
    return rest.starts_with("//") && rest.size() > 2;
  }
  return false;
}

}  // namespace keyvane::web
