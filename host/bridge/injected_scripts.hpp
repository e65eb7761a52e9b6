#pragma once

#include <string_view>

namespace keyvane::bridge {

// bridge_object.js: defines window.keyvaneHost over the web view's message channel.
extern const std::string_view kBridgeObjectScript;

// link_opener.js: hands http, https, mailto and tel links meant for a new window to the
// URL opener.
extern const std::string_view kLinkOpenerScript;

}  // namespace keyvane::bridge
