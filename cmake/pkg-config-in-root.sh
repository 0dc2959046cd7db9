#!/bin/sh
# pkg-config for the Debian 11 root (cmake/OldestLinuxRoot.cmake): its .pc files and its paths, for our
# configure only; tools that JUCE builds for this machine during the configure keep the machine's own.
root="${VEERLINE_BUILD_ROOT:?VEERLINE_BUILD_ROOT is not set}"
PKG_CONFIG_SYSROOT_DIR="$root" \
PKG_CONFIG_LIBDIR="$root/usr/lib/x86_64-linux-gnu/pkgconfig:$root/usr/share/pkgconfig:$root/usr/lib/pkgconfig" \
PKG_CONFIG_PATH="" \
  exec pkg-config "$@"
