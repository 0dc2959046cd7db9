#!/usr/bin/env bash
# Builds everything from nothing (packages, JUCE, plug-in, tests) and runs every test. Ends with a table
# of its phases and their seconds (also in build/test-phases.txt).
set -euo pipefail
cd "$(dirname "$0")/.."

mkdir -p build
phases=build/test-phases.txt
: > "$phases"
run_start=$SECONDS
tests_line=""
fuzz_pid=""

# phase NAME COMMAND...: runs the command and notes its time, failed or not.
phase() {
  local name="$1" start=$SECONDS status=0
  shift
  "$@" || status=$?
  printf '%s\t%s\t%s\n' "$name" "$((SECONDS - start))" "$([ "$status" = 0 ] && echo ok || echo "FAILED ($status)")" >> "$phases"
  return "$status"
}

root_pid=""
report() {
  local status=$?
  [ -z "$fuzz_pid" ] || kill "$fuzz_pid" 2>/dev/null || true
  [ -z "$root_pid" ] || kill "$root_pid" 2>/dev/null || true
  echo
  echo "== Phases (seconds; the fuzz smoke runs beside the fallback build, the tests and the archive)"
  awk -F '\t' '{ printf "  %-34s %6d  %s\n", $1, $2, $3 }' "$phases"
  printf '  %-34s %6d\n' "whole run" "$((SECONDS - run_start))"
  [ -z "$tests_line" ] || echo "$tests_line"
  exit "$status"
}
trap report EXIT

# Layout first: drift from .clang-format fails at once and names the command that fixes it.
phase "format check" bash scripts/format.sh --check

preset="${VEERLINE_PRESET:-release}"

# The Debian 11 root that the release is built against and proven in: made beside the sanitizer build,
# which does not need it (mostly download and unpacking).
bash scripts/install-deps.sh clang
if [ "$preset" = release ] && [ -z "${VEERLINE_BUILD_ROOT:-}" ]; then
  bash -c 'start=$SECONDS; bash scripts/make-build-root.sh > build/build-root.path; status=$?; echo "$((SECONDS - start)) $status" > build/build-root.result; exit $status' \
    > build/build-root.log 2>&1 &
  root_pid=$!
fi
wait_for_root() {
  [ -n "$root_pid" ] || return 0
  local status=0 seconds=0
  wait "$root_pid" || status=$?
  root_pid=""
  read -r seconds _ < build/build-root.result || true
  printf '%s\t%s\t%s\n' "Debian 11 root (background)" "$seconds" "$([ "$status" = 0 ] && echo ok || echo "FAILED ($status)")" >> "$phases"
  [ "$status" = 0 ] || { cat build/build-root.log; return "$status"; }
  VEERLINE_BUILD_ROOT="$(cat build/build-root.path)"
  export VEERLINE_BUILD_ROOT
}

# Tests that open real windows need a display; give them a virtual one when there is none. -noreset: by
# default Xvfb resets whenever its last client leaves, and a test connecting in that moment finds no
# display or no XTEST (13 % of tries right after a disconnect, here).
with_display() {
  if [ -z "${DISPLAY:-}" ] && command -v xvfb-run >/dev/null; then
    xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" "$@"
  else
    "$@"
  fi
}

# Every fuzz target for a short, repeatable smoke run (VEERLINE_FUZZ_SECONDS each; 0 skips it). The
# sanitizer build comes first and uses both cores; the runs themselves take one core at a time, so they
# go on in the background after the release build, beside the rest.
fuzz_seconds="${VEERLINE_FUZZ_SECONDS:-60}"
fuzz_log=build/fuzz-smoke.log
if [ "$fuzz_seconds" -gt 0 ]; then
  phase "sanitizer build (fuzz targets)" bash scripts/fuzz.sh --build-only
fi
wait_for_root
phase "release build" bash scripts/build.sh
if [ "$fuzz_seconds" -gt 0 ]; then
  VEERLINE_FUZZ_SEED="${VEERLINE_FUZZ_SEED:-1}" VEERLINE_FUZZ_BUILT=1 \
    bash -c 'start=$SECONDS; bash scripts/fuzz.sh "$1"; status=$?; echo "$((SECONDS - start)) $status" > build/fuzz-smoke.result; exit $status' \
    fuzz "$fuzz_seconds" > "$fuzz_log" 2>&1 &
  fuzz_pid=$!
fi
finish_fuzz() {
  [ -n "$fuzz_pid" ] || return 0
  local status=0
  wait "$fuzz_pid" || status=$?
  fuzz_pid=""
  echo "== Fuzz smoke (${fuzz_seconds} s per target)"
  cat "$fuzz_log"
  read -r seconds _ < build/fuzz-smoke.result || seconds=0
  printf '%s\t%s\t%s\n' "fuzz smoke (background)" "$seconds" "$([ "$status" = 0 ] && echo ok || echo "FAILED ($status)")" >> "$phases"
  return "$status"
}

# The offline FetchContent route that Windows and macOS builds take, from local copies of the sources
# (VEERLINE_FALLBACK_BUILD=0 skips it). Its JUCE is the same bytes at the same place in its build folder as
# the release build's, so the compiler cache serves it.
if [ "${VEERLINE_FALLBACK_BUILD:-1}" != 0 ]; then
  phase "fallback route" bash scripts/fallback-build.sh
fi

ctest_log=build/ctest.log
status=0
phase "tests" with_display ctest --preset "$preset" -j1 2>&1 | tee "$ctest_log" || status=$?
summary=$(grep -E '^[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' "$ctest_log" | tail -n1 || true)
if [ -n "$summary" ]; then
  failed=$(sed -E 's/.* ([0-9]+) tests? failed out of ([0-9]+).*/\1/' <<< "$summary")
  total=$(sed -E 's/.* failed out of ([0-9]+).*/\1/' <<< "$summary")
  tests_line="ctest: $((total - failed)) passed, $failed failed"
fi
if [ "$status" != 0 ]; then
  finish_fuzz || true
  exit "$status"
fi

# The release archive, made from this build and proven as a user gets it (VEERLINE_PACKAGE=0 skips it).
make_archive() {
  VEERLINE_PACKAGE_BUILT=1 bash scripts/package.sh && with_display bash scripts/check-package.sh \
    && with_display bash scripts/check-package-in-root.sh
}
if [ "${VEERLINE_PACKAGE:-1}" != 0 ]; then
  phase "release archive" make_archive || { finish_fuzz || true; exit 1; }
fi

finish_fuzz
