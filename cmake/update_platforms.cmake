# The update manifest's platform keys come from host/updater/update_platforms.json, which
# tools/release.mjs reads too. Each installer has its key and the file extension the release
# tool offers under it; one with a "build" is what the program built for that platform
# ("<system>-<processor>") looks for first, then the bare "build" key. A new platform is one
# line there.

set(KEYVANE_UPDATE_PLATFORMS ${CMAKE_CURRENT_LIST_DIR}/../host/updater/update_platforms.json)

# Writes the keys this build looks for as a C++ include: an array of string views.
function(keyvane_write_platform_keys output)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${KEYVANE_UPDATE_PLATFORMS})
  file(READ ${KEYVANE_UPDATE_PLATFORMS} platforms)
  string(TOLOWER "${CMAKE_SYSTEM_NAME}" system)
  string(TOLOWER "${CMAKE_SYSTEM_PROCESSOR}" processor)
  if(processor MATCHES "^(amd64|x64)$")
    set(processor x86_64)
  elseif(processor STREQUAL "arm64")
    set(processor aarch64)
  endif()
  set(build "${system}-${processor}")
  string(JSON count LENGTH "${platforms}" installers)
  math(EXPR last "${count} - 1")
  set(key "")
  foreach(i RANGE ${last})
    string(JSON entry_build ERROR_VARIABLE missing GET "${platforms}" installers ${i} build)
    if(NOT missing AND entry_build STREQUAL build)
      string(JSON key GET "${platforms}" installers ${i} key)
      break()
    endif()
  endforeach()
  if(key STREQUAL "")
    message(FATAL_ERROR "No installer for ${build} in ${KEYVANE_UPDATE_PLATFORMS}")
  endif()
  file(CONFIGURE OUTPUT "${output}" CONTENT [=[
// Generated from host/updater/update_platforms.json for @build@.
inline constexpr std::string_view kGeneratedPlatformKeys[] = {"@key@", "@build@"};
]=] @ONLY)
endfunction()
