#!/usr/bin/env bash
# The LV2 reference tools (lilv-utils) find the bundle through LV2_PATH and describe it as hosts will.
# Usage: check-lv2-tools.sh <bundle> <plug-in URI>
set -euo pipefail
bundle="$1"
uri="$2"

fail() { echo "FAIL: $*" >&2; exit 1; }
expect() { grep -qE "$1" <<<"$info" || fail "lv2info shows no '$1'"; }

# Only this bundle's folder on the path, so an installed copy cannot stand in for the built one.
export LV2_PATH
LV2_PATH="$(dirname "$bundle")"

lv2ls | grep -qxF "$uri" || fail "lv2ls does not list $uri (LV2_PATH=$LV2_PATH)"

info=$(lv2info "$uri")
echo "$info"
expect "Name: +qrv Veerline$"
expect "Author: +Quorvel$"
expect "Author Email: +mailto:"
expect "Author Homepage: +https?://"
expect "Has latency: +yes"

audio_in=$(awk '/^\tPort /{p=$0} /AudioPort/{print p}' <<<"$info" | sort -u | wc -l)
[ "$audio_in" -eq 4 ] || fail "expected 4 audio ports, lv2info shows $audio_in"
for dir in Input Output; do
  n=$(awk -v d="$dir" '/^\tPort /{if (a && t) c++; a=0; t=0} /AudioPort/{a=1} $0 ~ "#"d"Port"{t=1} END{if (a && t) c++; print c+0}' <<<"$info")
  [ "$n" -eq 2 ] || fail "expected 2 audio $dir ports, lv2info shows $n"
done

# The parameters are patch:writable properties of the plug-in, not control ports.
ttl=$(mktemp)
trap 'rm -f "$ttl"' EXIT
lv2info -p "$ttl" "$uri" >/dev/null
for id in active stage freq slope output; do
  grep -q "$uri:$id>" "$ttl" || fail "lv2info's description has no parameter $uri:$id"
done
grep -q "http://lv2plug.in/ns/ext/patch#writable" "$ttl" || fail "no patch:writable in the description"
echo "lv2ls and lv2info describe $uri from $LV2_PATH"
