#!/usr/bin/env bash
# docs/veerline.1 stays in step with the program: it renders without a warning, it names every option
# and command that `veerline --help` names and no other, and its version is the program's.
# Usage: check-man-page.sh <veerline program> <manual page>
set -euo pipefail
veerline="$1"
page="$2"
failures=()

warnings="$(groff -ww -man -z "$page" 2>&1)" || failures+=("groff failed on $page")
[ -z "$warnings" ] || failures+=("groff warns: $warnings")

help="$("$veerline" --help)"
version="$("$veerline" --version)"
# Options as the page's source spells them (\- for each dash), from SYNOPSIS to OPTIONS: later
# sections may name the installer's options.
options() { grep -oE -- '--[a-z][a-z-]*' | LC_ALL=C sort -u; }
help_options="$(options <<< "$help")"
page_options="$(sed -n '/^\.SH SYNOPSIS/,/^\.SH EXIT STATUS/p' "$page" | sed 's/\\-/-/g' | options)"
# The two the program answers outside its usage text.
missing="$(LC_ALL=C comm -23 <(printf '%s\n' "$help_options") <(printf '%s\n' "$page_options"))"
extra="$(LC_ALL=C comm -13 <(printf '%s\n' "$help_options" --help --version | LC_ALL=C sort -u) <(printf '%s\n' "$page_options"))"
[ -z "$missing" ] || failures+=("options in --help but not in the page: $(echo $missing)")
[ -z "$extra" ] || failures+=("options in the page but not in --help: $(echo $extra)")

for command in $(grep -oE '^ +veerline [a-z]+' <<< "$help" | awk '{ print $2 }' | sort -u); do
  grep -qE "^\.B veerline $command\$" "$page" || failures+=("the SYNOPSIS lacks 'veerline $command'")
  grep -qE "^\.B $command( |\$)" "$page" || failures+=("COMMANDS does not describe '$command'")
done
grep -qE "^\.TH VEERLINE 1 [0-9-]+ \"$version\"" "$page" || failures+=("the page's title line does not say \"$version\"")

if [ "${#failures[@]}" -gt 0 ]; then
  printf 'FAIL: %s\n' "${failures[@]}" >&2
  exit 1
fi
echo "$page: $(wc -l <<< "$page_options") options, in step with $version --help, no groff warnings"
