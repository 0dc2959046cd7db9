# Third-party code: JUCE with our patches, GoogleTest, Google Benchmark and nlohmann_json.
#
# Each comes from the system where it is found (JUCE: Debian's source package, on Debian and its kin),
# otherwise through FetchContent at a pinned release tag. FETCHCONTENT_SOURCE_DIR_<NAME> and
# FETCHCONTENT_FULLY_DISCONNECTED work as usual, and VEERLINE_PREFER_SYSTEM_DEPS=OFF takes the
# FetchContent route even where system packages exist.

include(FetchContent)

option(VEERLINE_PREFER_SYSTEM_DEPS "Use installed packages (and Debian's JUCE source package) where found" ON)

# Third-party projects written for old CMake versions would otherwise ignore CMAKE_MSVC_RUNTIME_LIBRARY
# and pick a C runtime that does not link with ours.
set(CMAKE_POLICY_DEFAULT_CMP0091 NEW)

set(VEERLINE_JUCE_VERSION 8.0.6)
set(VEERLINE_GOOGLETEST_TAG v1.12.1)
set(VEERLINE_BENCHMARK_TAG v1.7.1)
set(VEERLINE_JSON_TAG v3.11.2)

# ---------------------------------------------------------------------------------------------------
# JUCE

set(VEERLINE_JUCE_DIR "" CACHE PATH "A JUCE ${VEERLINE_JUCE_VERSION} source tree to use; our patches go onto a copy of it")

file(GLOB VEERLINE_JUCE_PATCHES CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/scripts/juce-*.patch")
list(SORT VEERLINE_JUCE_PATCHES)
set_property(DIRECTORY "${PROJECT_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
    "${PROJECT_SOURCE_DIR}/scripts/fetch-juce.sh" "${PROJECT_SOURCE_DIR}/scripts/fetch-debian-source.sh")

# The patch set's identity: the first 16 hex digits of the SHA-1 of all patches in a row, byte for byte
# (some patched JUCE files have CRLF lines, which file(READ) would drop).
execute_process(COMMAND "${CMAKE_COMMAND}" -E cat ${VEERLINE_JUCE_PATCHES}
    OUTPUT_FILE "${CMAKE_BINARY_DIR}/juce-patches.all" RESULT_VARIABLE cat_result)
if(NOT cat_result EQUAL 0)
    message(FATAL_ERROR "Could not read scripts/juce-*.patch")
endif()
file(SHA1 "${CMAKE_BINARY_DIR}/juce-patches.all" veerline_patch_hash)
string(SUBSTRING "${veerline_patch_hash}" 0 16 VEERLINE_JUCE_PATCH_STAMP)

find_package(Git QUIET)
find_program(VEERLINE_PATCH_PROGRAM patch)

# Copies the pristine tree to `dest` and applies our patches there, unless `dest` already carries
# `stamp`. The copy is made next to `dest` and renamed into place, so a configure that stops half-way
# or runs alongside another never leaves a half-patched tree behind.
function(veerline_patch_juce pristine dest stamp)
    if(EXISTS "${dest}/.veerline-patches")
        file(READ "${dest}/.veerline-patches" existing)
        string(STRIP "${existing}" existing)
        if(existing STREQUAL stamp)
            return()
        endif()
    endif()

    if(NOT GIT_FOUND AND NOT VEERLINE_PATCH_PROGRAM)
        message(FATAL_ERROR "Applying the JUCE patches needs git or patch; neither was found")
    endif()

    message(STATUS "JUCE: applying scripts/juce-*.patch to a copy of ${pristine}")
    string(RANDOM LENGTH 8 suffix)
    set(work "${dest}.work-${suffix}")
    get_filename_component(work_parent "${work}" DIRECTORY)
    file(REMOVE_RECURSE "${work}")
    file(MAKE_DIRECTORY "${work}")
    file(COPY "${pristine}/" DESTINATION "${work}" PATTERN ".git" EXCLUDE)

    foreach(patch IN LISTS VEERLINE_JUCE_PATCHES)
        get_filename_component(patch_name "${patch}" NAME)
        if(GIT_FOUND)
            # Outside any repository (the ceiling stops the search above the copy), `git apply` is a
            # strict patch program that behaves the same on every system.
            execute_process(
                COMMAND "${CMAKE_COMMAND}" -E env "GIT_CEILING_DIRECTORIES=${work_parent}"
                        "${GIT_EXECUTABLE}" apply -p1 --whitespace=nowarn "${patch}"
                WORKING_DIRECTORY "${work}"
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
        else()
            execute_process(
                COMMAND "${VEERLINE_PATCH_PROGRAM}" -p1 -N -t -F0 -i "${patch}"
                WORKING_DIRECTORY "${work}"
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
        endif()
        if(NOT result EQUAL 0)
            file(REMOVE_RECURSE "${work}")
            message(FATAL_ERROR
                "scripts/${patch_name} no longer applies to JUCE at ${pristine}:\n${output}\n"
                "Rebase the patch onto JUCE ${VEERLINE_JUCE_VERSION} (or drop it if JUCE now has the fix).")
        endif()
    endforeach()

    file(WRITE "${work}/.veerline-patches" "${stamp}\n")
    file(REMOVE_RECURSE "${dest}")
    file(RENAME "${work}" "${dest}" RESULT renamed)
    if(NOT renamed EQUAL 0)
        # Another configure got there first with the same patches.
        file(REMOVE_RECURSE "${work}")
        file(READ "${dest}/.veerline-patches" existing)
        string(STRIP "${existing}" existing)
        if(NOT existing STREQUAL stamp)
            message(FATAL_ERROR "Could not put the patched JUCE tree at ${dest}")
        endif()
    endif()
endfunction()

# 1. A tree named by the developer. 2. Debian's source package, where apt and dpkg-source can fetch it.
# 3. FetchContent of JUCE's release tag. Whatever the route, the patched copy sits at the same place in
# every build folder: with the compiler cache's base folder above the checkouts, the same JUCE sources
# then compile to the same cache entries in every preset, route and checkout.
set(veerline_juce_pristine "")
if(VEERLINE_JUCE_DIR)
    set(veerline_juce_pristine "${VEERLINE_JUCE_DIR}")
    set(veerline_juce_route "the tree given by VEERLINE_JUCE_DIR")
    set(veerline_juce_dest "${CMAKE_BINARY_DIR}/_deps/juce-patched")
    set(veerline_juce_stamp "${VEERLINE_JUCE_PATCH_STAMP} ${VEERLINE_JUCE_DIR}")
elseif(VEERLINE_PREFER_SYSTEM_DEPS AND NOT FETCHCONTENT_SOURCE_DIR_JUCE AND CMAKE_HOST_SYSTEM_NAME STREQUAL "Linux")
    find_program(VEERLINE_DPKG_SOURCE dpkg-source)
    find_program(VEERLINE_APT_GET apt-get)
    if(VEERLINE_DPKG_SOURCE AND VEERLINE_APT_GET)
        execute_process(
            COMMAND bash "${PROJECT_SOURCE_DIR}/scripts/fetch-juce.sh"
            OUTPUT_VARIABLE debian_juce
            OUTPUT_STRIP_TRAILING_WHITESPACE
            RESULT_VARIABLE fetch_result)
        if(fetch_result EQUAL 0 AND EXISTS "${debian_juce}/CMakeLists.txt")
            set(veerline_juce_pristine "${debian_juce}")
            set(veerline_juce_route "Debian's source package")
            set(veerline_juce_dest "${CMAKE_BINARY_DIR}/_deps/juce-patched")
            set(veerline_juce_stamp "${VEERLINE_JUCE_PATCH_STAMP} ${debian_juce}")
        else()
            message(STATUS "JUCE: Debian's source package could not be fetched; falling back to FetchContent")
        endif()
    endif()
endif()

if(NOT veerline_juce_pristine)
    # Only the sources are wanted here (SOURCE_SUBDIR names no CMake project): what is built is the
    # patched copy. Line endings stay as in the repository, or the patches would not apply on Windows.
    FetchContent_Declare(JUCE
        GIT_REPOSITORY https://github.com/juce-framework/JUCE.git
        GIT_TAG ${VEERLINE_JUCE_VERSION}
        GIT_SHALLOW TRUE
        GIT_CONFIG core.autocrlf=false
        SOURCE_SUBDIR veerline-sources-only)
    FetchContent_MakeAvailable(JUCE)
    set(veerline_juce_pristine "${juce_SOURCE_DIR}")
    set(veerline_juce_route "FetchContent (${juce_SOURCE_DIR})")
    set(veerline_juce_dest "${CMAKE_BINARY_DIR}/_deps/juce-patched")
    set(veerline_juce_stamp "${VEERLINE_JUCE_PATCH_STAMP} ${juce_SOURCE_DIR}")
endif()

veerline_patch_juce("${veerline_juce_pristine}" "${veerline_juce_dest}" "${veerline_juce_stamp}")
set(VEERLINE_JUCE_SOURCE_DIR "${veerline_juce_dest}")
message(STATUS "JUCE ${VEERLINE_JUCE_VERSION}: ${veerline_juce_route}, patched at ${VEERLINE_JUCE_SOURCE_DIR}")

# A new patch set means a new JUCE tree; JUCE's build of its own tools must then start afresh.
if(DEFINED CACHE{VEERLINE_JUCE_DIR_USED} AND NOT VEERLINE_JUCE_DIR_USED STREQUAL VEERLINE_JUCE_SOURCE_DIR)
    file(REMOVE_RECURSE "${CMAKE_BINARY_DIR}/juce")
endif()
set(VEERLINE_JUCE_DIR_USED "${VEERLINE_JUCE_SOURCE_DIR}" CACHE INTERNAL "")
add_subdirectory("${VEERLINE_JUCE_SOURCE_DIR}" "${CMAKE_BINARY_DIR}/juce" EXCLUDE_FROM_ALL)

# ---------------------------------------------------------------------------------------------------
# Libraries

# find_package(<package> CONFIG) where allowed and it provides `target`, else FetchContent of `name`.
macro(veerline_find_or_fetch name package target)
    if(VEERLINE_PREFER_SYSTEM_DEPS)
        find_package(${package} CONFIG QUIET)
    endif()
    if(VEERLINE_PREFER_SYSTEM_DEPS AND TARGET ${target})
        message(STATUS "${name}: installed package (${${package}_DIR})")
    else()
        FetchContent_Declare(${name} ${ARGN})
        FetchContent_MakeAvailable(${name})
        string(TOLOWER "${name}" name_lower)
        message(STATUS "${name}: FetchContent (${${name_lower}_SOURCE_DIR})")
        if(NOT TARGET ${target})
            message(FATAL_ERROR "${name} from FetchContent provides no target ${target}")
        endif()
    endif()
endmacro()

set(JSON_Install OFF CACHE INTERNAL "")
veerline_find_or_fetch(nlohmann_json nlohmann_json nlohmann_json::nlohmann_json
    GIT_REPOSITORY https://github.com/nlohmann/json.git
    GIT_TAG ${VEERLINE_JSON_TAG}
    GIT_SHALLOW TRUE)

if(VEERLINE_BUILD_TESTS OR VEERLINE_BUILD_BENCHMARKS)
    set(INSTALL_GTEST OFF CACHE INTERNAL "")
    set(gtest_force_shared_crt ON CACHE INTERNAL "")
    veerline_find_or_fetch(GoogleTest GTest GTest::gmock
        GIT_REPOSITORY https://github.com/google/googletest.git
        GIT_TAG ${VEERLINE_GOOGLETEST_TAG}
        GIT_SHALLOW TRUE)
endif()

if(VEERLINE_BUILD_BENCHMARKS)
    set(BENCHMARK_ENABLE_TESTING OFF CACHE INTERNAL "")
    set(BENCHMARK_ENABLE_GTEST_TESTS OFF CACHE INTERNAL "")
    set(BENCHMARK_ENABLE_INSTALL OFF CACHE INTERNAL "")
    set(BENCHMARK_INSTALL_DOCS OFF CACHE INTERNAL "")
    set(BENCHMARK_ENABLE_WERROR OFF CACHE INTERNAL "")
    # Debian's copy of the sources takes its version from the caller instead of git; "0.0.0" makes it
    # use the one in its project() (upstream's sources overwrite it with git's answer).
    set(GIT_VERSION 0.0.0)
    # Debian 11 has Google Benchmark only as a shared library, which the machine that runs the benchmarks
    # lacks; against a build root (cmake/OldestLinuxRoot.cmake) it is built in, from the sources of this
    # machine's Debian release.
    if(CMAKE_SYSROOT AND CMAKE_HOST_SYSTEM_NAME STREQUAL "Linux")
        set(VEERLINE_PREFER_SYSTEM_DEPS OFF)
        if(NOT FETCHCONTENT_SOURCE_DIR_GOOGLEBENCHMARK AND EXISTS /etc/os-release)
            file(STRINGS /etc/os-release veerline_codename REGEX "^VERSION_CODENAME=")
            string(REPLACE "VERSION_CODENAME=" "" veerline_codename "${veerline_codename}")
            execute_process(
                COMMAND bash "${PROJECT_SOURCE_DIR}/scripts/fetch-debian-source.sh" benchmark "${veerline_codename}"
                OUTPUT_VARIABLE veerline_benchmark_source
                OUTPUT_STRIP_TRAILING_WHITESPACE
                RESULT_VARIABLE veerline_fetch_result)
            if(veerline_fetch_result EQUAL 0 AND EXISTS "${veerline_benchmark_source}/CMakeLists.txt")
                set(FETCHCONTENT_SOURCE_DIR_GOOGLEBENCHMARK "${veerline_benchmark_source}")
            endif()
        endif()
    endif()
    veerline_find_or_fetch(GoogleBenchmark benchmark benchmark::benchmark
        GIT_REPOSITORY https://github.com/google/benchmark.git
        GIT_TAG ${VEERLINE_BENCHMARK_TAG}
        GIT_SHALLOW TRUE)
    unset(VEERLINE_PREFER_SYSTEM_DEPS) # the cache's value again
endif()
