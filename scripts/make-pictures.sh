#!/usr/bin/env bash
# Makes every picture of the README and the user manual from the project's own programs: the editor
# snapshot renderer (tests/snapshots/EditorSnapshots.cpp) and `veerline plot`. Both draw the same bytes
# on every run, so tests/docs/check-pictures.sh can hold the committed pictures to what the code draws.
#   bash scripts/make-pictures.sh [folder]     (default docs/images)
# The programs come from the release build (bash scripts/build.sh --target VeerlineEditorSnapshots VeerlineCli);
# VEERLINE_EDITOR_SNAPSHOTS and VEERLINE_CLI name others.
set -euo pipefail
here="$(pwd)"
cd "$(dirname "$0")/.."
build="build/${VEERLINE_PRESET:-release}"
snapshots="${VEERLINE_EDITOR_SNAPSHOTS:-$build/tests/VeerlineEditorSnapshots}"
cli="${VEERLINE_CLI:-$build/cli/veerline}"
out="${1:-docs/images}"
case "$out" in /*) ;; *) [ -z "${1:-}" ] || out="$here/$out" ;; esac

for program in "$snapshots" "$cli"; do
  [ -x "$program" ] || { echo "make-pictures.sh: $program is not built (bash scripts/build.sh --target VeerlineEditorSnapshots VeerlineCli)" >&2; exit 1; }
done

# The editor: whole at scale 1.0 and 2.0, each section at 2.0, the hint line twice, and switched off.
editor_pictures=(editor-scale-1.0 editor-scale-2.0 editor-header editor-scope editor-meters editor-dials
                 editor-footer-hint editor-footer-listening editor-off)

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
"$snapshots" "$work" > "$work/log" || { cat "$work/log" >&2; exit 1; }
mkdir -p "$out"
for name in "${editor_pictures[@]}"; do
  [ -f "$work/$name.png" ] || { echo "make-pictures.sh: $snapshots wrote no $name.png (is it older than tests/snapshots/EditorSnapshots.cpp?)" >&2; exit 1; }
  cp "$work/$name.png" "$out/$name.png"
done

# The phase curve and group delay for the manual's settings.
plots=0
plot() {
  local name="$1"
  shift
  "$cli" plot --quiet "$@" "$out/$name.png"
  plots=$((plots + 1))
}
plot veerline-plot --stage 6 --freq 300 --slope 0.4
plot plot-stage-1 --stage 1 --freq 1k --slope 0
plot plot-stage-8 --stage 8 --freq 1k --slope 0
plot plot-stage-8-slope-1 --stage 8 --freq 1k --slope 1
plot plot-stage-4.5 --stage 4.5 --freq 1k --slope 0

echo "make-pictures.sh: $((${#editor_pictures[@]} + plots)) pictures in $out"
