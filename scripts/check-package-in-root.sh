#!/usr/bin/env bash
# Proves the release archive on the oldest system it claims: inside the Debian 11 root (glibc 2.31) that
# scripts/make-build-root.sh makes, install.sh installs it for a new user; our VST3, LV2 and CLAP hosts
# (built against that root with the release) load the installed plug-ins and play the shared scenario,
# each bit for bit as the VST3 played on this machine; lv2ls/lv2info describe the LV2; `veerline
# render` there gives the same bytes as the build tree's here. Needs root (chroot, mounts) and, for the
# VST3 host's editor checks, a display.
# Usage: check-package-in-root.sh [archive]   (default: the one scripts/package.sh wrote for this version)
set -euo pipefail
cd "$(dirname "$0")/.."
root_dir="$(pwd)"
preset="${VEERLINE_PRESET:-release}"
build="$root_dir/build/$preset"
version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")"
name="qrv-Veerline-$version-linux-x86_64"
archive="${1:-$root_dir/build/dist/$name.tar.gz}"
sysroot="$(bash scripts/make-build-root.sh)"

step() { echo; echo "== $*"; }
fail() { echo "FAIL: $*" >&2; exit 1; }

work="$(mktemp -d "$sysroot/tmp/veerline-check.XXXXXX")"
inside="/tmp/$(basename "$work")"
mounted=()
cleanup() {
  local m
  for m in "${mounted[@]}"; do umount "$m" || true; done
  rm -rf "$work"
}
trap cleanup EXIT
# JUCE finds its own binary through /proc/self, and the host's editor checks need the display (test.sh
# gives one); nothing else of this machine goes into the root.
if ! mountpoint -q "$sysroot/proc"; then
  mount -t proc proc "$sysroot/proc"
  mounted+=("$sysroot/proc")
fi
display_env=""
if [ -n "${DISPLAY:-}" ] && [ -d /tmp/.X11-unix ]; then
  mkdir -p "$sysroot/tmp/.X11-unix"
  if ! mountpoint -q "$sysroot/tmp/.X11-unix"; then
    mount --bind /tmp/.X11-unix "$sysroot/tmp/.X11-unix"
    mounted+=("$sysroot/tmp/.X11-unix")
  fi
  display_env="DISPLAY=$DISPLAY"
  if [ -n "${XAUTHORITY:-}" ] && [ -f "$XAUTHORITY" ]; then
    cp "$XAUTHORITY" "$work/Xauthority"
    display_env="$display_env XAUTHORITY=$inside/Xauthority"
  fi
fi

hosts="$work/hosts"
mkdir -p "$hosts" "$work/home"
cp "$archive" "$hosts/"
cp "$build/tests/host/VeerlineHost_artefacts/Release/VeerlineHost" "$build/tests/lv2host/VeerlineLv2Host" \
   "$build/tests/claphost/VeerlineClapHost" tests/lv2host/check-lv2-tools.sh "$hosts/"
cp -R tests/host/fixtures "$hosts/fixtures"

# What this machine makes from the build tree, to hold the root's results against.
step "references from the build tree, on this machine"
input=/usr/share/sounds/alsa/Front_Center.wav
render_args=(--stage 24.5 --freq 250 --slope 0.5 --output -1dB --bits 32)
cp "$input" "$hosts/input.wav"
"$build/cli/veerline" render "$input" "$hosts/built.wav" "${render_args[@]}" --quiet
VEERLINE_VST3_BUNDLE="$build/Veerline_artefacts/Release/VST3/qrv Veerline.vst3" \
  "$build/tests/host/VeerlineHost_artefacts/Release/VeerlineHost" --render "$hosts/vst3-here.f32"

in_root() {
  # shellcheck disable=SC2086 # display_env is zero, one or two assignments
  chroot "$sysroot" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME="$inside/home" LANG=C.UTF-8 \
    XDG_CACHE_HOME="$inside/host-cache" $display_env /bin/bash -euo pipefail -c "$1"
}

step "the root: $(in_root 'ldd --version | head -n1')"

step "install.sh for a user of Debian 11"
in_root "cd $inside/hosts && tar -xzf $name.tar.gz && ./$name/install.sh"
home="$inside/home"
vst3="$home/.vst3/qrv Veerline.vst3"
lv2="$home/.lv2/qrv Veerline.lv2"
clap="$home/.clap/qrv Veerline.clap"

step "VST3: loaded and played by our host, every check"
# The hosts hold the plug-in's headroom suggestion against the installed tool's.
cli="VEERLINE_CLI=$home/.local/bin/veerline"
in_root "$cli VEERLINE_VST3_BUNDLE='$vst3' VEERLINE_HOST_FIXTURES=$inside/hosts/fixtures $inside/hosts/VeerlineHost"
in_root "cd $inside/hosts && VEERLINE_VST3_BUNDLE='$vst3' ./VeerlineHost --render vst3-root.f32"
cmp "$hosts/vst3-root.f32" "$hosts/vst3-here.f32" \
  || fail "the installed VST3 plays other bytes in the root than the build tree's on this machine"

step "LV2: found by lv2ls on the default path, described by lv2info, played by lilv"
in_root "lv2ls | grep -qxF urn:quorvel:veerline" || fail "lv2ls in the root does not find the plug-in in ~/.lv2"
in_root "bash $inside/hosts/check-lv2-tools.sh '$lv2' urn:quorvel:veerline > /dev/null"
in_root "$cli VEERLINE_LV2_BUNDLE='$lv2' VEERLINE_VST3_REFERENCE=$inside/hosts/vst3-here.f32 $inside/hosts/VeerlineLv2Host"

step "CLAP: played through the plain C API"
in_root "$cli VEERLINE_CLAP_FILE='$clap' VEERLINE_VST3_REFERENCE=$inside/hosts/vst3-here.f32 $inside/hosts/VeerlineClapHost"

step "veerline render"
[ "$(in_root "$home/.local/bin/veerline --version")" = "veerline $version" ] || fail "veerline --version in the root"
in_root "$home/.local/bin/veerline render $inside/hosts/input.wav $inside/hosts/root.wav ${render_args[*]} --quiet"
cmp "$hosts/root.wav" "$hosts/built.wav" || fail "veerline in the root renders other bytes than the build tree's here"

echo
echo "$name in Debian 11 ($(in_root 'ldd --version | head -n1')): install, VST3, LV2, CLAP and veerline render all pass"
