#!/usr/bin/env bash
# Builds the plug-in the way a machine without Debian's packages does: every dependency through
# FetchContent, fully disconnected, from local copies of the same sources (JUCE from Debian's source
# package without our patches, which CMake then applies; GoogleTest from the `googletest` package;
# Google Benchmark and nlohmann_json from this release's source packages). The release build's VST3
# host then loads the bundle.
#   scripts/fallback-build.sh [extra cmake --build arguments]
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh clang
VEERLINE_BUILD_ROOT="${VEERLINE_BUILD_ROOT:-$(bash scripts/make-build-root.sh)}"
export VEERLINE_BUILD_ROOT
. /etc/os-release
juce=$(bash scripts/fetch-juce.sh)
benchmark=$(bash scripts/fetch-debian-source.sh benchmark "$VERSION_CODENAME")
json=$(bash scripts/fetch-debian-source.sh nlohmann-json3 "$VERSION_CODENAME")
googletest=/usr/src/googletest

export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$(cd .. && pwd)}"
export CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-1}"
export CMAKE_BUILD_PARALLEL_LEVEL="${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"

preset=linux-fallback
mkdir -p build
lock="${VEERLINE_BUILD_LOCK:-/tmp/veerline-build.lock}"
(
  flock 9
  start=$SECONDS
  # Configuring also builds JUCE's own tool, so it runs under the lock too.
  cmake --preset "$preset" \
    -D "FETCHCONTENT_SOURCE_DIR_JUCE=$juce" \
    -D "FETCHCONTENT_SOURCE_DIR_GOOGLETEST=$googletest" \
    -D "FETCHCONTENT_SOURCE_DIR_GOOGLEBENCHMARK=$benchmark" \
    -D "FETCHCONTENT_SOURCE_DIR_NLOHMANN_JSON=$json" > "build/$preset.configure.log" \
    || { cat "build/$preset.configure.log"; exit 1; }
  cmake --build --preset "$preset" --target Veerline_VST3 gmock_main benchmark "$@"
  echo "Fallback route configured and built in $((SECONDS - start)) s."
) 9>"$lock"

# Each dependency must have come through FetchContent, and JUCE with our patches.
log="build/$preset.configure.log"
for name in nlohmann_json GoogleTest GoogleBenchmark; do
  grep -q "^-- $name: FetchContent" "$log" || { echo "$name did not come through FetchContent" >&2; exit 1; }
done
grep -q "^-- JUCE .*: FetchContent" "$log" || { echo "JUCE did not come through FetchContent" >&2; exit 1; }
patched="build/$preset/_deps/juce-patched"
for patch in scripts/juce-*.patch; do
  patch -d "$patched" -p1 -R --dry-run -s -f < "$patch" >/dev/null \
    || { echo "$(basename "$patch") is not applied in $patched" >&2; exit 1; }
done

bundle="build/$preset/Veerline_artefacts/Release/VST3/qrv Veerline.vst3"
host="build/${VEERLINE_PRESET:-release}/tests/host/VeerlineHost_artefacts/Release/VeerlineHost"
if [ -x "$host" ]; then
  echo "The fallback build's VST3, as the release build's host sees it:"
  if [ -z "${DISPLAY:-}" ] && command -v xvfb-run >/dev/null; then
    xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" "$host" --report "$bundle"
  else
    "$host" --report "$bundle"
  fi
else
  echo "Built: $bundle"
fi
