# The WebView2 SDK restored by tools/webview2-sdk.sh (make deps-windows) from NuGet into
# ${KEYVANE_WINDOWS_DEPS_DIR}/nuget, at the version the project file pins.
file(STRINGS ${CMAKE_SOURCE_DIR}/packaging/windows/webview2-sdk/webview2-sdk.csproj _reference
     REGEX "Include=\"Microsoft.Web.WebView2\"")
string(REGEX REPLACE ".*Version=\"([^\"]+)\".*" "\\1" KEYVANE_WEBVIEW2_VERSION "${_reference}")
set(WEBVIEW2_SDK_DIR ${KEYVANE_WINDOWS_DEPS_DIR}/nuget/microsoft.web.webview2/${KEYVANE_WEBVIEW2_VERSION})
if(NOT EXISTS ${WEBVIEW2_SDK_DIR}/build/native/include/WebView2.h)
  message(FATAL_ERROR "The WebView2 SDK ${KEYVANE_WEBVIEW2_VERSION} is not in ${WEBVIEW2_SDK_DIR}: "
                      "run tools/webview2-sdk.sh (or make deps-windows)")
endif()

# The runtime version the SDK was built against: what the environment options ask for, as the
# SDK's own options class does (its header needs WRL's implements.h, which mingw-w64 lacks).
file(STRINGS ${WEBVIEW2_SDK_DIR}/build/native/include/WebView2EnvironmentOptions.h _target
     REGEX "#define CORE_WEBVIEW_TARGET_PRODUCT_VERSION")
string(REGEX REPLACE ".*L\"([^\"]+)\".*" "\\1" KEYVANE_WEBVIEW2_TARGET_VERSION "${_target}")

# The SDK's headers (SYSTEM: they carry MSVC pragmas), with the one header mingw-w64 lacks.
add_library(keyvane_webview2_sdk INTERFACE)
target_include_directories(keyvane_webview2_sdk SYSTEM INTERFACE
  ${WEBVIEW2_SDK_DIR}/build/native/include ${CMAKE_SOURCE_DIR}/cmake/webview2_shim)
target_compile_definitions(keyvane_webview2_sdk INTERFACE
  KEYVANE_WEBVIEW2_TARGET_VERSION=L"${KEYVANE_WEBVIEW2_TARGET_VERSION}")

# keyvane.exe loads WebView2Loader.dll from its own folder; the SDK's licence goes with it.
set(KEYVANE_WEBVIEW2_LOADER_DLL ${WEBVIEW2_SDK_DIR}/build/native/x64/WebView2Loader.dll CACHE INTERNAL "")
set(KEYVANE_WEBVIEW2_LICENSE ${WEBVIEW2_SDK_DIR}/LICENSE.txt CACHE INTERNAL "")
add_custom_command(
  OUTPUT ${CMAKE_BINARY_DIR}/WebView2Loader.dll ${CMAKE_BINARY_DIR}/WebView2-LICENSE.txt
  COMMAND ${CMAKE_COMMAND} -E copy ${KEYVANE_WEBVIEW2_LOADER_DLL} ${CMAKE_BINARY_DIR}/WebView2Loader.dll
  COMMAND ${CMAKE_COMMAND} -E copy ${KEYVANE_WEBVIEW2_LICENSE} ${CMAKE_BINARY_DIR}/WebView2-LICENSE.txt
  DEPENDS ${KEYVANE_WEBVIEW2_LOADER_DLL} ${KEYVANE_WEBVIEW2_LICENSE})
add_custom_target(keyvane_webview2_loader ALL
  DEPENDS ${CMAKE_BINARY_DIR}/WebView2Loader.dll ${CMAKE_BINARY_DIR}/WebView2-LICENSE.txt)
