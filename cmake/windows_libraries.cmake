# The Windows build's libraries, as the same targets the Linux build gets from pkg-config:
# static archives built by tools/windows-deps.sh into KEYVANE_WINDOWS_DEPS_DIR, zlib from
# Debian's libz-mingw-w64-dev.

# name, library file names (linked in this order), compile definitions
function(keyvane_windows_library name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "LIBRARIES;DEFINITIONS")
  add_library(PkgConfig::${name} INTERFACE IMPORTED GLOBAL)
  set(files)
  foreach(library IN LISTS arg_LIBRARIES)
    find_library(KEYVANE_WINDOWS_${name}_${library} NAMES lib${library}.a REQUIRED)
    list(APPEND files ${KEYVANE_WINDOWS_${name}_${library}})
  endforeach()
  target_link_libraries(PkgConfig::${name} INTERFACE ${files})
  target_include_directories(PkgConfig::${name} INTERFACE ${KEYVANE_WINDOWS_DEPS_DIR}/include)
  target_compile_definitions(PkgConfig::${name} INTERFACE ${arg_DEFINITIONS})
endfunction()

if(NOT EXISTS ${KEYVANE_WINDOWS_DEPS_DIR}/include)
  message(FATAL_ERROR "No Windows libraries in ${KEYVANE_WINDOWS_DEPS_DIR}: run tools/windows-deps.sh "
                      "(make windows does)")
endif()
keyvane_windows_library(BROTLIDEC LIBRARIES brotlidec brotlicommon)
keyvane_windows_library(BROTLIENC LIBRARIES brotlienc brotlicommon)
# Static archives: without these the headers declare their functions as DLL imports.
keyvane_windows_library(SODIUM LIBRARIES sodium DEFINITIONS SODIUM_STATIC)
keyvane_windows_library(LIBZIP LIBRARIES zip z DEFINITIONS ZIP_STATIC)
keyvane_windows_library(SQLITE LIBRARIES sqlite3)
# GoogleTest's own package files, never the build machine's Linux ones.
set(GTest_DIR ${KEYVANE_WINDOWS_DEPS_DIR}/lib/cmake/GTest CACHE PATH "GoogleTest built for Windows")

# nlohmann/json is header-only: the build machine's package, seen through a folder that holds
# nothing but its headers (its own target would put all of /usr/include, glibc's headers, on
# the Windows include path).
find_path(KEYVANE_NLOHMANN_JSON_ROOT nlohmann/json.hpp REQUIRED NO_CMAKE_FIND_ROOT_PATH)
set(json_root ${CMAKE_BINARY_DIR}/nlohmann-json-include)
file(MAKE_DIRECTORY ${json_root})
file(CREATE_LINK ${KEYVANE_NLOHMANN_JSON_ROOT}/nlohmann ${json_root}/nlohmann SYMBOLIC)
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED GLOBAL)
target_include_directories(nlohmann_json::nlohmann_json SYSTEM INTERFACE ${json_root})
