# Toolchain for what ships on Linux: this machine's clang, compiling and linking against a Debian 11 root
# (glibc 2.31, libstdc++ 10, whose runtime the shipped binaries link statically), so the binaries load
# on every distribution from that age on. scripts/make-build-root.sh makes the root and prints its path;
# pass it as VEERLINE_BUILD_ROOT (cache or environment). Elsewhere than on Linux this file does nothing.
if(NOT CMAKE_HOST_SYSTEM_NAME STREQUAL "Linux")
    return()
endif()

if(NOT VEERLINE_BUILD_ROOT AND DEFINED ENV{VEERLINE_BUILD_ROOT})
    set(VEERLINE_BUILD_ROOT "$ENV{VEERLINE_BUILD_ROOT}")
endif()
if(NOT VEERLINE_BUILD_ROOT OR NOT EXISTS "${VEERLINE_BUILD_ROOT}/usr/include/stdio.h")
    message(FATAL_ERROR "VEERLINE_BUILD_ROOT (${VEERLINE_BUILD_ROOT}) is not a Debian 11 root with libc6-dev: "
                        "make one with scripts/make-build-root.sh")
endif()
# try_compile projects read this file again and need the root too.
set(ENV{VEERLINE_BUILD_ROOT} "${VEERLINE_BUILD_ROOT}")
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES VEERLINE_BUILD_ROOT)

set(CMAKE_C_COMPILER clang)
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_SYSROOT "${VEERLINE_BUILD_ROOT}")
# clang would otherwise take the C++ headers and runtime of this machine's GCC, not the root's.
set(CMAKE_C_COMPILER_EXTERNAL_TOOLCHAIN "${VEERLINE_BUILD_ROOT}/usr")
set(CMAKE_CXX_COMPILER_EXTERNAL_TOOLCHAIN "${VEERLINE_BUILD_ROOT}/usr")

# Libraries, headers and CMake packages from the root; programs (ccache, pkg-config, git) from this machine.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Through a wrapper, not the environment: JUCE's configure builds its juceaide for this machine in a
# child process, which would inherit the root's pkg-config paths.
set(PKG_CONFIG_EXECUTABLE "${CMAKE_CURRENT_LIST_DIR}/pkg-config-in-root.sh" CACHE FILEPATH "pkg-config for the Debian 11 root")
