/*
 * Hands out the generated constants, splitting the semicolon-separated endpoints into owned
 * strings and skipping empty pieces, so "a;;b" gives "a" and "b".
 */
#include "update_settings.hpp"

// Each executable target brings its own copy of this header (see CMakeLists.txt).
#include "update_settings.inc"

namespace keyvane::config {

std::vector<std::string> update_endpoints() {
  std::vector<std::string> endpoints;
  std::string_view rest = generated::kUpdateEndpoints;
  while (!rest.empty()) {
    const std::size_t end = rest.find(';');
    if (const std::string_view endpoint = rest.substr(0, end); !endpoint.empty()) {
      endpoints.emplace_back(endpoint);
    }
    // After the last piece `end` is npos, and end + 1 would wrap to 0 and leave the loop running
    // forever.
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
  }
  return endpoints;
}

std::string_view update_public_key() {
  return generated::kUpdatePublicKey;
}

std::string_view update_ca_file() {
  return generated::kUpdateCaFile;
}

}  // namespace keyvane::config
