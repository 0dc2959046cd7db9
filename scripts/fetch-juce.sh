#!/usr/bin/env bash
# Fetches JUCE 8 (Debian trixie's `juce` source package) into a cache outside the work tree and
# prints the path of the unpacked tree. The mirror is read from this machine's own apt configuration.
set -euo pipefail

JUCE_VERSION_PREFIX="${JUCE_VERSION_PREFIX:-8.0.6}"
CACHE="${VEERLINE_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/veerline}"

# Our own fixes on top of Debian's patches. Each patch set gets a tree of its own, so checkouts with
# different patches on one machine never unpack over each other's build.
HERE="$(cd "$(dirname "$0")" && pwd)"
PATCHES=("$HERE"/juce-*.patch)
STAMP=$(cat "${PATCHES[@]}" 2>/dev/null | sha1sum | cut -c1-16)
DEST="$CACHE/juce-$JUCE_VERSION_PREFIX-$STAMP"

if [ -f "$DEST/CMakeLists.txt" ] && [ -d "$DEST/modules/juce_audio_processors" ] \
   && [ "$(cat "$DEST/.veerline-patches" 2>/dev/null)" = "$STAMP" ]; then
  echo "$DEST"
  exit 0
fi

command -v dpkg-source >/dev/null || { echo "dpkg-source missing (install dpkg-dev)" >&2; exit 1; }

# First Debian archive URI of the machine's apt sources (deb822 or one-line form).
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

APTDIR="$CACHE/apt"
mkdir -p "$APTDIR/lists/partial" "$APTDIR/archives/partial" "$APTDIR/etc/sources.list.d" "$APTDIR/etc/preferences.d"
cat > "$APTDIR/etc/sources.list.d/trixie-src.sources" <<SRC
Types: deb-src
URIs: $mirror
Suites: trixie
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
mkdir -p "$APTDIR/cache"
apt-get "${APT_OPTS[@]}" update >&2

work="$CACHE/src.$$"
rm -rf "$work"; mkdir -p "$work"
( cd "$work" && apt-get "${APT_OPTS[@]}" source --download-only juce >&2 )
dsc=$(ls "$work"/juce_*.dsc | head -n1)
case "$(basename "$dsc")" in
  juce_"$JUCE_VERSION_PREFIX"*) ;;
  *) echo "unexpected JUCE source version: $(basename "$dsc")" >&2; exit 1 ;;
esac
( cd "$work" && dpkg-source --no-check -x "$(basename "$dsc")" juce >&2 )
for p in "${PATCHES[@]}"; do
  [ -f "$p" ] || continue
  patch -p1 --forward --no-backup-if-mismatch -d "$work/juce" < "$p" >&2
done
echo "$STAMP" > "$work/juce/.veerline-patches"
rm -rf "$DEST"
mv "$work/juce" "$DEST"
rm -rf "$work"
echo "$DEST"
