#pragma once

// The updater's part of the build-time configuration, set through the CMake cache variables
// KEYVANE_UPDATE_ENDPOINTS, KEYVANE_UPDATE_PUBKEY and KEYVANE_UPDATE_CA_FILE.

#include <string>
#include <string_view>
#include <vector>

namespace keyvane::config {

// Where the update manifest is fetched, in the order tried.
std::vector<std::string> update_endpoints();

// The Base64 text of the minisign public key that every update must be signed with.
std::string_view update_public_key();

// A PEM file trusted instead of the system's certificate store; empty in every real build.
std::string_view update_ca_file();

}  // namespace keyvane::config
