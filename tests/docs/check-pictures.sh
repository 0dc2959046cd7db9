#!/usr/bin/env bash
# The README's and the manual's pictures are what the code draws today: scripts/make-pictures.sh makes
# them again into a scratch folder, and each must equal the committed one byte for byte. Every picture
# the documents show must exist, and every committed picture must be one the script makes.
# Usage: check-pictures.sh <source tree>   (VEERLINE_EDITOR_SNAPSHOTS and VEERLINE_CLI name the programs)
set -euo pipefail
src="$(cd "$1" && pwd)"
images="$src/docs/images"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=()

bash "$src/scripts/make-pictures.sh" "$work" > "$work/make.log" 2>&1 || { cat "$work/make.log" >&2; exit 1; }

for made in "$work"/*.png; do
  name="$(basename "$made")"
  if [ ! -f "$images/$name" ]; then
    failures+=("$name: not in docs/images")
  elif ! cmp -s "$made" "$images/$name"; then
    failures+=("$name: differs from what the code draws now")
  fi
done
for committed in "$images"/*.png; do
  [ -f "$work/$(basename "$committed")" ] || failures+=("$(basename "$committed"): no longer made by scripts/make-pictures.sh")
done

# Pictures the documents link to, relative to each document.
for doc in README.md docs/manual.md docs/figures.md; do
  while IFS= read -r link; do
    [ -f "$(dirname "$src/$doc")/$link" ] || failures+=("$doc shows $link, which does not exist")
  done < <(grep -oE '(\]\(|src=")[^)" ]+\.png' "$src/$doc" | sed -E 's/^(\]\(|src=")//')
done

if [ "${#failures[@]}" -gt 0 ]; then
  printf 'FAIL: %s\n' "${failures[@]}" >&2
  echo "Make them again with: bash scripts/make-pictures.sh (from the release build), look at them, and commit docs/images." >&2
  exit 1
fi
echo "$(find "$images" -name '*.png' | wc -l) pictures match what the code draws"
