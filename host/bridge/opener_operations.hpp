#pragma once

#include "bridge/command_registry.hpp"
#include "bridge/external_opener.hpp"

namespace keyvane::bridge {

// opener.open_url {url}: answers null once the system has been asked to open the URL.
Command open_url_operation(ExternalOpener& opener);

}  // namespace keyvane::bridge
