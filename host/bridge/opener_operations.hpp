#pragma once

#include "bridge/command_result.hpp"
#include "platform/url_opener.hpp"

namespace keyvane::bridge {

// opener.open_url {url}: answers null once the system has been asked to open the URL;
// URLs outside mailto, tel, http and https are refused before they reach the opener.
CommandFunction open_url_operation(platform::UrlOpener& opener);

}  // namespace keyvane::bridge
