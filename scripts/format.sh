#!/usr/bin/env bash
# Formats our C++ sources (not the vendored third_party/) with .clang-format.
#   scripts/format.sh           rewrite the files in place
#   scripts/format.sh --check   change nothing; list the files that differ and exit 1 if any do
set -euo pipefail
cd "$(dirname "$0")/.."

CLANG_FORMAT="${CLANG_FORMAT:-clang-format}"
command -v "$CLANG_FORMAT" >/dev/null || bash scripts/install-deps.sh format
mapfile -t files < <(git ls-files '*.cpp' '*.h' ':!:third_party/')

if [ "${1:-}" != "--check" ]; then
  "$CLANG_FORMAT" -i "${files[@]}"
  exit 0
fi

drift=()
for f in "${files[@]}"; do
  "$CLANG_FORMAT" --dry-run --Werror "$f" 2>/dev/null || drift+=("$f")
done
if [ "${#drift[@]}" -gt 0 ]; then
  printf '%s\n' "${drift[@]}" | sed 's/^/not formatted: /' >&2
  echo "${#drift[@]} file(s) differ from .clang-format ($("$CLANG_FORMAT" --version | grep -o 'version [0-9.]*')). Fix with: bash scripts/format.sh" >&2
  exit 1
fi
echo "All ${#files[@]} files match .clang-format."
