# keyvane.exe's Windows resources, compiled by the toolchain's windres: the icon (written at
# build time from the PNG icons), the version record and the manifest, both written from the
# project's version.
enable_language(RC)

set(KEYVANE_PRODUCT_NAME "Keyvane")
set(KEYVANE_ICO_FILE ${CMAKE_BINARY_DIR}/resources/keyvane.ico)
set(KEYVANE_MANIFEST_FILE ${CMAKE_BINARY_DIR}/resources/keyvane.manifest)
set(KEYVANE_RC_FILE ${CMAKE_BINARY_DIR}/resources/keyvane.rc)
configure_file(${CMAKE_CURRENT_LIST_DIR}/keyvane.manifest.in ${KEYVANE_MANIFEST_FILE} @ONLY)
configure_file(${CMAKE_CURRENT_LIST_DIR}/keyvane.rc.in ${KEYVANE_RC_FILE} @ONLY)

set(KEYVANE_ICO_SIZES 16 32 48 64 128 256)
set(ico_sources "")
foreach(size ${KEYVANE_ICO_SIZES})
  list(APPEND ico_sources ${KEYVANE_ICON_DIR}/keyvane-${size}.png)
endforeach()
add_custom_command(
  OUTPUT ${KEYVANE_ICO_FILE}
  COMMAND ${NODE_EXECUTABLE} tools/write-ico.mjs ${KEYVANE_ICO_FILE} ${ico_sources}
  DEPENDS tools/write-ico.mjs ${ico_sources}
  WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
  COMMENT "Writing the application icon keyvane.ico"
  VERBATIM)
add_custom_target(keyvane_ico DEPENDS ${KEYVANE_ICO_FILE})

# The resources of one executable; windres does not tell the build what the script reads.
function(keyvane_windows_resources target)
  target_sources(${target} PRIVATE ${KEYVANE_RC_FILE})
  set_source_files_properties(${KEYVANE_RC_FILE} PROPERTIES
    OBJECT_DEPENDS "${KEYVANE_ICO_FILE};${KEYVANE_MANIFEST_FILE}")
  add_dependencies(${target} keyvane_ico)
endfunction()
