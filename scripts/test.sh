#!/usr/bin/env bash
# Builds everything from nothing (packages, JUCE, plug-in, tests) and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."

# Layout first: drift from .clang-format fails at once and names the command that fixes it.
bash scripts/format.sh --check

bash scripts/build.sh
preset="${VEERLINE_PRESET:-release}"

# Every fuzz target for a short, repeatable smoke run (VEERLINE_FUZZ_SECONDS each; 0 skips it).
fuzz_seconds="${VEERLINE_FUZZ_SECONDS:-60}"
if [ "$fuzz_seconds" -gt 0 ]; then
  VEERLINE_FUZZ_SEED="${VEERLINE_FUZZ_SEED:-1}" bash scripts/fuzz.sh "$fuzz_seconds"
fi

# The offline FetchContent route that Windows and macOS builds take, from local copies of the sources
# (VEERLINE_FALLBACK_BUILD=0 skips it; after the first run it rebuilds only what changed).
if [ "${VEERLINE_FALLBACK_BUILD:-1}" != 0 ]; then
  bash scripts/fallback-build.sh
fi

# Tests that open real windows need a display; give them a virtual one when there is none.
with_display() {
  if [ -z "${DISPLAY:-}" ] && command -v xvfb-run >/dev/null; then
    xvfb-run -a -s "-screen 0 1280x1024x24" "$@"
  else
    "$@"
  fi
}
with_display ctest --preset "$preset" -j1

# The release archive, made from this build and proven as a user gets it (VEERLINE_PACKAGE=0 skips it).
if [ "${VEERLINE_PACKAGE:-1}" != 0 ]; then
  start=$(date +%s)
  VEERLINE_PACKAGE_BUILT=1 bash scripts/package.sh
  with_display bash scripts/check-package.sh
  echo "Release archive made and checked in $(( $(date +%s) - start )) s"
fi
