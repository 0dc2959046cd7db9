#!/usr/bin/env bash
# Fetches and unpacks a Debian source package (with Debian's own patches, none of ours) into a cache
# outside the work tree and prints the path of the unpacked tree. The mirror is read from this
# machine's own apt configuration; apt runs on a private state folder, so the system's is untouched.
#
#   scripts/fetch-debian-source.sh PACKAGE SUITE [VERSION_PREFIX]
set -euo pipefail

package="$1"
suite="$2"
version_prefix="${3:-}"
CACHE="${VEERLINE_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/veerline}"
DEST="$CACHE/src/$package-$suite"

if [ -f "$DEST/.veerline-source" ]; then
  echo "$DEST"
  exit 0
fi

command -v dpkg-source >/dev/null || { echo "dpkg-source missing (install dpkg-dev)" >&2; exit 1; }

mirror=$(bash "$(dirname "$0")/debian-mirror.sh")

APTDIR="$CACHE/apt-$suite"
mkdir -p "$APTDIR/lists/partial" "$APTDIR/cache" "$APTDIR/etc/sources.list.d" "$APTDIR/etc/preferences.d"
cat > "$APTDIR/etc/sources.list.d/$suite-src.sources" <<SRC
Types: deb-src
URIs: $mirror
Suites: $suite
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SRC
: > "$APTDIR/etc/sources.list"

APT_OPTS=(
  -o "Dir::Etc::SourceList=$APTDIR/etc/sources.list"
  -o "Dir::Etc::SourceParts=$APTDIR/etc/sources.list.d"
  -o "Dir::Etc::Preferences=$APTDIR/etc/preferences"
  -o "Dir::Etc::PreferencesParts=$APTDIR/etc/preferences.d"
  -o "Dir::State::Lists=$APTDIR/lists"
  -o "Dir::Cache=$APTDIR/cache"
  -o "Acquire::Languages=none"
)
apt-get "${APT_OPTS[@]}" update >&2

work="$CACHE/src/.work.$$"
trap 'rm -rf "$work"' EXIT
rm -rf "$work"; mkdir -p "$work"
( cd "$work" && apt-get "${APT_OPTS[@]}" source --download-only "$package" >&2 )
dsc=$(ls "$work"/*.dsc | head -n1)
case "$(basename "$dsc")" in
  *_"$version_prefix"*) ;;
  *) echo "unexpected $package source version: $(basename "$dsc")" >&2; exit 1 ;;
esac
( cd "$work" && dpkg-source --no-check -x "$(basename "$dsc")" tree >&2 )
basename "$dsc" > "$work/tree/.veerline-source"
rm -rf "$DEST"
mv "$work/tree" "$DEST"
echo "$DEST"
