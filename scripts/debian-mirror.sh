#!/usr/bin/env bash
# Prints the first Debian archive URI of this machine's apt sources (deb822 or one-line form), the
# mirror our scripts fetch from; fails when apt names none.
set -euo pipefail

mirror=""
for f in /etc/apt/sources.list.d/*.sources; do
  [ -f "$f" ] || continue
  mirror=$(awk '/^URIs:/ { for (i = 2; i <= NF; i++) if ($i ~ /debian\/?$/ && $i !~ /security/) { print $i; exit } }' "$f")
  [ -n "$mirror" ] && break
done
if [ -z "$mirror" ]; then
  mirror=$(cat /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null \
    | awk '$1 == "deb" { for (i = 2; i <= NF; i++) if ($i ~ /^(https?|file):/ && $i !~ /security/) { print $i; exit } }' | head -n1)
fi
[ -n "$mirror" ] || { echo "no Debian mirror found in apt's configuration" >&2; exit 1; }
echo "$mirror"
