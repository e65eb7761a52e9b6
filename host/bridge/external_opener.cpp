#include "bridge/external_opener.hpp"

#include "bridge/error_texts.hpp"
#include "web/openable_url.hpp"

namespace keyvane::bridge {

std::expected<void, std::string> ExternalOpener::open(std::string_view url) {
  if (!web::is_openable_url(url)) {
    return std::unexpected(texts::not_allowed_to_open(url));
  }
  if (auto opened = system_open_(url); !opened) {
    return std::unexpected(texts::failed_to_open(url, opened.error()));
  }
  return {};
}

}  // namespace keyvane::bridge
