# keyvane_signing_fixtures(TARGET): the minisign keys and signatures of
# make_signing_fixtures.sh, made on the build machine before TARGET builds, their folder in
# KEYVANE_SIGNING_FIXTURES.
function(keyvane_signing_fixtures target)
  set(script ${CMAKE_SOURCE_DIR}/tests/host/make_signing_fixtures.sh)
  set(folder ${CMAKE_BINARY_DIR}/signing-fixtures)
  add_custom_command(
    OUTPUT ${folder}/release.sig
    COMMAND bash ${script} ${folder}
    DEPENDS ${script}
    COMMENT "Signing the updater tests' fixtures with minisign"
    VERBATIM)
  add_custom_target(${target}_signing_fixtures DEPENDS ${folder}/release.sig)
  add_dependencies(${target} ${target}_signing_fixtures)
  target_compile_definitions(${target} PRIVATE KEYVANE_SIGNING_FIXTURES="${folder}")
endfunction()
