# 64-bit Windows with Debian's mingw-w64 (the POSIX thread model: std::thread, std::jthread).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(KEYVANE_MINGW_TRIPLET x86_64-w64-mingw32)

set(CMAKE_C_COMPILER ${KEYVANE_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KEYVANE_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${KEYVANE_MINGW_TRIPLET}-windres)
set(CMAKE_AR ${KEYVANE_MINGW_TRIPLET}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${KEYVANE_MINGW_TRIPLET}-gcc-ranlib-posix CACHE FILEPATH "")

# The libraries built by tools/windows-deps.sh come first, then the toolchain's own (zlib).
set(KEYVANE_WINDOWS_DEPS_DIR "${CMAKE_CURRENT_LIST_DIR}/../build-windows/deps"
    CACHE PATH "Prefix of the Windows libraries built by tools/windows-deps.sh")
set(CMAKE_FIND_ROOT_PATH ${KEYVANE_WINDOWS_DEPS_DIR} /usr/${KEYVANE_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
# nlohmann/json is header-only: the build machine's package config is used as it is.
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)

# The C and C++ runtimes and winpthread linked in: the executables need no mingw DLLs.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
# Programs under Wine in the tests: the test runner starts them through wine64, which Debian's
# wine64 package keeps in /usr/lib/wine (its wrapper in /usr/bin comes with the wine package).
if(EXISTS /usr/lib/wine/wine64)
  set(CMAKE_CROSSCOMPILING_EMULATOR /usr/lib/wine/wine64)
else()
  set(CMAKE_CROSSCOMPILING_EMULATOR wine64)
endif()
