# Writes the updater's build-time settings as a C++ header from three values:
#   KEYVANE_UPDATE_ENDPOINTS  ;-separated list of HTTPS addresses of the update manifest
#   KEYVANE_UPDATE_PUBKEY     Base64 of the minisign public-key file's text
#   KEYVANE_UPDATE_CA_FILE    PEM file trusted instead of the system's store (tests only)
# The main build calls keyvane_write_update_settings() with its cache variables; a test build
# runs this file as a script with the same three names:
#   cmake -DKEYVANE_UPDATE_ENDPOINTS=... -DKEYVANE_UPDATE_PUBKEY=... -DKEYVANE_UPDATE_CA_FILE=...
#         -DOUTPUT=<header> -P cmake/update_settings.cmake
# The header is rewritten only when a value changed, so nothing rebuilds needlessly.

function(keyvane_write_update_settings output endpoints pubkey ca_file)
  foreach(value IN ITEMS "${endpoints}" "${pubkey}" "${ca_file}")
    if(value MATCHES "\\)kv\"")
      message(FATAL_ERROR "Updater setting holds the sequence )kv\": ${value}")
    endif()
  endforeach()
  string(JOIN ";" endpoint_text ${endpoints})
  file(CONFIGURE OUTPUT "${output}" CONTENT [=[
// Generated from KEYVANE_UPDATE_ENDPOINTS, KEYVANE_UPDATE_PUBKEY and KEYVANE_UPDATE_CA_FILE.
#pragma once
#include <string_view>
namespace keyvane::config::generated {
inline constexpr std::string_view kUpdateEndpoints = R"kv(@endpoint_text@)kv";
inline constexpr std::string_view kUpdatePublicKey = R"kv(@pubkey@)kv";
inline constexpr std::string_view kUpdateCaFile = R"kv(@ca_file@)kv";
}  // namespace keyvane::config::generated
]=] @ONLY)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  if(NOT OUTPUT)
    message(FATAL_ERROR "Give the header to write as -DOUTPUT=<file>")
  endif()
  keyvane_write_update_settings("${OUTPUT}" "${KEYVANE_UPDATE_ENDPOINTS}"
                                "${KEYVANE_UPDATE_PUBKEY}" "${KEYVANE_UPDATE_CA_FILE}")
endif()
