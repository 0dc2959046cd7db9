#!/usr/bin/env bash
# Makes (once) the Debian 11 root that the release is built against and proven in: glibc 2.31, the
# oldest C library we support, with the -dev packages the build links and the LV2 tools a user has.
# Prints its path. The mirror is read from this machine's own apt configuration. Needs root.
#   scripts/make-build-root.sh
set -euo pipefail
cd "$(dirname "$0")/.."

suite=bullseye
CACHE="${VEERLINE_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/veerline}"
ROOT="${VEERLINE_BUILD_ROOT:-$CACHE/root-$suite}"

PACKAGES=(
  libc6-dev libstdc++-10-dev
  libx11-dev libxext-dev libxrandr-dev libxinerama-dev libxcursor-dev libxcomposite-dev libxrender-dev libxtst-dev
  libfreetype-dev libfontconfig1-dev zlib1g-dev libpng-dev libjpeg-dev
  libflac-dev libvorbis-dev libogg-dev libasound2-dev libjack-jackd2-dev
  liblilv-dev lilv-utils
  libgtest-dev libgmock-dev libbenchmark-dev nlohmann-json3-dev
)
stamp="$(printf '%s\n' "$suite" relative-links "${PACKAGES[@]}" | sha1sum | cut -c1-16)"

if [ "$(cat "$ROOT/.veerline-root" 2>/dev/null)" = "$stamp" ]; then
  echo "$ROOT"
  exit 0
fi

[ "$(id -u)" -eq 0 ] || { echo "make-build-root.sh: making a Debian root needs root" >&2; exit 1; }
if ! command -v debootstrap >/dev/null; then
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends debootstrap >&2 \
    || { apt-get update -q >&2 && DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends debootstrap >&2; }
fi

mirror=$(bash scripts/debian-mirror.sh)

# A run stopped half-way may have left mounts in a root (debootstrap's own /proc and /sys, or a check's);
# removing through them would reach this machine's own.
remove_root() {
  [ -e "$1" ] || return 0
  findmnt -rn -o TARGET | { grep -F "$1/" || true; } | sort -r | while read -r m; do umount "$m"; done
  rm -rf --one-file-system "$1"
}

# Built beside its final place and moved there whole, so an interrupted run never leaves half a root.
partial="$ROOT.partial"
remove_root "$partial"
mkdir -p "$(dirname "$ROOT")"
include=$(IFS=,; echo "${PACKAGES[*]}")
debootstrap --variant=minbase --include="$include" "$suite" "$partial" "$mirror" >&2 \
  || { cat "$partial/debootstrap/debootstrap.log" >&2 2>/dev/null; exit 1; }
rm -rf "$partial/var/cache/apt/archives/"*.deb
# Debian's absolute library links (libz.so -> /lib/x86_64-linux-gnu/libz.so.1) would lead a linker that
# is not chrooted to this machine's files: made relative, they stay inside the root either way.
find "$partial/usr/lib" "$partial/usr/lib64" -type l -lname '/*' -print0 | while IFS= read -r -d '' link; do
  ln -sfn "$(realpath -m -s --relative-to="$(dirname "$link")" "$partial$(readlink "$link")")" "$link"
done
echo "$stamp" > "$partial/.veerline-root"
remove_root "$ROOT"
mv "$partial" "$ROOT"
echo "$ROOT"
