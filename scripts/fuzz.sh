#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, AddressSanitizer + UndefinedBehaviorSanitizer) and runs each for
# the given number of seconds, starting from seeds made from real saved states and settings files and
# the damaged states in tests/host/fixtures. Then times every kept input and a few 1 MB ones, and prints
# the slowest. Exits non-zero on any finding (the input is left in build/asan/findings/).
#
#   scripts/fuzz.sh [seconds per target, default 60] [target name ...]
#   scripts/fuzz.sh --build-only [target name ...]
#
# VEERLINE_FUZZ_SEED fixes libFuzzer's seed (the test script's smoke run uses 1, so it is repeatable);
# VEERLINE_FUZZ_BUILT=1 runs the targets as they are built.
set -euo pipefail
shopt -s nullglob
cd "$(dirname "$0")/.."

build_only=0
if [ "${1:-}" = --build-only ]; then
  build_only=1
else
  seconds="${1:-60}"
fi
shift || true
targets=("$@")
# Vst3HostState is asked for by name only: arbitrary bytes as a JUCE host's own project blob soon reach
# JUCE's XML parser in the host's code, which can loop for good on damaged XML (a host's fault, not ours).
[ "${#targets[@]}" -gt 0 ] || targets=(ProcessorState Vst3ComponentState SettingsFile)

if [ "${VEERLINE_FUZZ_BUILT:-0}" != 1 ]; then
  bash scripts/install-deps.sh clang
  VEERLINE_PRESET=asan bash scripts/build.sh --target $(printf 'Veerline%sFuzzer ' "${targets[@]}")
fi
[ "$build_only" = 0 ] || exit 0

out=build/asan
mkdir -p "$out/findings" "$out/large"
# Inputs of 1 MB that stress the readers: noise, a tree claiming huge counts followed by zeros, a tree
# of as many tiny properties as fit, and JSON nested as deep as fits.
head -c 1048576 /dev/urandom > "$out/large/noise"
{ printf 'Parameters\0\x04\xff\xff\xff\x7f'; head -c 1048560 /dev/zero; } > "$out/large/huge-count"
{ printf 'Parameters\0\x04\xff\xff\x00\x00'; printf 'p\0\0%.0s' $(seq 349000); } \
  | head -c 1048576 > "$out/large/many-properties"
head -c 1048576 /dev/zero | tr '\0' '[' > "$out/large/deep-nesting"

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1}"
# The VST3 targets open no window, but JUCE's hosting wants a display connection when one is given.
unset DISPLAY

status=0
for t in "${targets[@]}"; do
  bin="$out/fuzz/Veerline${t}Fuzzer"
  corpus="$out/corpus/$t"
  seeds="$out/seeds/$t"
  rm -rf "$seeds"; mkdir -p "$corpus" "$seeds"
  VEERLINE_FUZZ_SEEDS="$(pwd)/$seeds" "$bin" -runs=0 >/dev/null 2>&1
  case "$t" in
    ProcessorState|Vst3ComponentState)
      cp tests/host/fixtures/*-component-state.bin "$seeds/" ;;
    Vst3HostState) cp tests/host/fixtures/damaged-trailer-host-state.bin "$seeds/" ;;
  esac

  echo "== $t: ${seconds} s"
  log="$out/$t.log"
  if ! "$bin" -seed="${VEERLINE_FUZZ_SEED:-0}" -max_total_time="$seconds" -timeout=2 -rss_limit_mb=2048 -print_final_stats=1 \
       -artifact_prefix="$out/findings/$t-" "$corpus" "$seeds" > "$log" 2>&1; then
    status=1
    tail -n 40 "$log"
  fi
  runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || echo 0)
  rate=$(awk -v r="$runs" -v s="$seconds" 'BEGIN { printf "%.0f", r / s }')
  echo "   $runs inputs, about $rate per second, corpus $(ls "$corpus" | wc -l) files"

  # Every kept input and the large ones, each timed on its own (sanitizer build: several times slower
  # than the shipped one). A crash fails the run; slowness is reported, not failed.
  if ! "$bin" "$corpus"/* "$seeds"/* "$out"/large/* > "$log.times" 2>&1; then
    status=1
    tail -n 40 "$log.times"
  fi
  slowest=$(awk '/^Executed/ { print $(NF-1), $2 }' "$log.times" | sort -n | tail -n 1)
  echo "   slowest single input: ${slowest% *} ms (${slowest#* })"
done

exit "$status"
