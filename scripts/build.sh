#!/usr/bin/env bash
# Configures and builds the Release preset (plug-in, tests, benchmarks) against the Debian 11 root
# that scripts/make-build-root.sh makes. Builds on this machine are
# serialised through a lock so that parallel checkouts never compile JUCE at the same time.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh clang
preset="${VEERLINE_PRESET:-release}"
# The release is built against the oldest system it runs on (cmake/OldestLinuxRoot.cmake).
if [ "$preset" = release ]; then
  VEERLINE_BUILD_ROOT="${VEERLINE_BUILD_ROOT:-$(bash scripts/make-build-root.sh)}"
  export VEERLINE_BUILD_ROOT
fi
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$(cd .. && pwd)}"
# Debug information would otherwise put the build folder into every hash, so no other checkout could hit.
export CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-1}"
export CMAKE_BUILD_PARALLEL_LEVEL="${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"

lock="${VEERLINE_BUILD_LOCK:-/tmp/veerline-build.lock}"
(
  flock 9
  [ -f "build/$preset/CMakeCache.txt" ] || cmake --preset "$preset"
  cmake --build --preset "$preset" "$@"
) 9>"$lock"
