#!/usr/bin/env bash
# Builds and runs every unit and host test under AddressSanitizer + UndefinedBehaviorSanitizer (leak
# checking on), then under ThreadSanitizer. Each preset is a full build of its own.
#
#   scripts/sanitize.sh [asan] [tsan]
set -euo pipefail
cd "$(dirname "$0")/.."

presets=("$@")
[ "${#presets[@]}" -gt 0 ] || presets=(asan tsan)

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:strict_string_checks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1}"
export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$(pwd)/tests/sanitizers/lsan.supp:print_suppressions=0}"
# No deadlock detector: JUCE's message-manager lock can die holding its own mutex (see tsan.supp), which the
# detector then counts as held for good until its table of 64 held locks overflows.
export TSAN_OPTIONS="${TSAN_OPTIONS:-halt_on_error=1:detect_deadlocks=0:suppressions=$(pwd)/tests/sanitizers/tsan.supp}"

bash scripts/install-deps.sh clang
for preset in "${presets[@]}"; do
  start=$SECONDS
  VEERLINE_PRESET="$preset" bash scripts/build.sh
  if [ -z "${DISPLAY:-}" ] && command -v xvfb-run >/dev/null; then
    xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" ctest --preset "$preset" -j1
  else
    ctest --preset "$preset" -j1
  fi
  echo "$preset: build and tests took $((SECONDS - start)) s"
done
