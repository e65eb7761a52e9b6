#pragma once

#include <string_view>

namespace keyvane::bridge {

// Whether the build-time permission set lets the window with this label call the named
// window-shell operation (a namespaced name such as "opener.open_url").
bool permission_granted(std::string_view window_label, std::string_view operation);

}  // namespace keyvane::bridge
