#!/usr/bin/env bash
# Installs the Debian packages that building and testing need. Safe to run again.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config ccache git dpkg-dev patch
  # the Debian 11 root the release is built against (scripts/make-build-root.sh)
  debootstrap
  libx11-dev libxext-dev libxrandr-dev libxinerama-dev libxcursor-dev libxcomposite-dev libxrender-dev libxtst-dev
  libfreetype-dev libfontconfig1-dev zlib1g-dev libpng-dev libjpeg-dev
  # FLAC and Ogg Vorbis for the console program; alsa-utils ships recorded speech its tests read
  libflac-dev libvorbis-dev libogg-dev alsa-utils
  libgtest-dev libgmock-dev googletest libbenchmark-dev nlohmann-json3-dev
  fonts-liberation2 xvfb xauth
  # a JACK server on its dummy driver: the audio interface of the standalone app's tests
  jackd2
  libasound2-dev libjack-jackd2-dev
  lilv-utils liblilv-dev desktop-file-utils
  # the man page: groff checks it renders without warnings, man finds it once installed
  groff-base man-db
)

# Extra groups, named on the command line: `install-deps.sh clang`.
for group in "$@"; do
  case "$group" in
    clang) PACKAGES+=(clang libclang-rt-14-dev) ;;
    format) PACKAGES+=(clang-format) ;;
    *) echo "unknown package group: $group" >&2; exit 2 ;;
  esac
done

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ "${#missing[@]}" -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -q
  $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
