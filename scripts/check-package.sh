#!/usr/bin/env bash
# Proves the release archive as a user gets it: checksum, unpack into a new folder, install.sh into a new
# empty HOME, the host checks against the installed copies (not the build tree), `veerline render`,
# `man veerline`, then uninstall.sh, which must leave HOME exactly as it was.
# Usage: check-package.sh [archive]   (default: the one scripts/package.sh wrote for this version)
# Needs the release build's test hosts and a display for the standalone (test.sh provides Xvfb).
set -euo pipefail
cd "$(dirname "$0")/.."
root="$(pwd)"
preset="${VEERLINE_PRESET:-release}"
build="$root/build/$preset"
version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")"
name="qrv-Veerline-$version-linux-x86_64"
archive="${1:-$root/build/dist/$name.tar.gz}"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
step() { echo; echo "== $*"; }
fail() { echo "FAIL: $*" >&2; exit 1; }

step "checksum"
cp "$archive" "$archive.sha256" "$work/"
(cd "$work" && sha256sum -c "$(basename "$archive").sha256")

step "unpack"
mkdir "$work/unpacked"
tar -xzf "$work/$(basename "$archive")" -C "$work/unpacked"
[ "$(ls "$work/unpacked")" = "$name" ] || fail "the archive holds $(ls "$work/unpacked"), not one folder $name"
release="$work/unpacked/$name"
for f in install.sh uninstall.sh README.md THIRD_PARTY_NOTICES.md VERSION CHANGELOG.md docs/manual.md man/veerline.1; do
  [ -f "$release/$f" ] || fail "$f missing from the archive"
done
[ "$(cat "$release/VERSION")" = "$version" ] || fail "VERSION says $(cat "$release/VERSION")"
for text in $(grep -o 'licences/[A-Za-z0-9._+-]\+' "$release/THIRD_PARTY_NOTICES.md" | sort -u); do
  [ -s "$release/$text" ] || fail "THIRD_PARTY_NOTICES.md names $text, which the archive lacks"
done
grep -q "install.sh" "$release/README.md" || fail "the archive's README does not say how to install"
! grep -q "scripts/" "$release/README.md" || fail "the archive's README talks about the source tree: $(grep -n "scripts/" "$release/README.md")"
# Every picture the README and the manual show is in the archive beside them.
for doc in README.md docs/manual.md; do
  for picture in $(grep -oE '(\]\(|src=")[^)" ]+\.png' "$release/$doc" | sed -E 's/^(\]\(|src=")//'); do
    [ -s "$(dirname "$release/$doc")/$picture" ] || fail "$doc shows $picture, which the archive lacks"
  done
done

step "binaries: what they need from the system"
# Debian 11 has glibc 2.31; nothing may ask for a newer one, nor for the system's C++ runtime.
while IFS= read -r -d '' file; do
  head -c 4 "$file" | grep -q $'\x7fELF' || continue
  rel="${file#"$release"/}"
  needed=$(readelf -d "$file" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | tr '\n' ' ')
  glibc=$(objdump -T "$file" | grep -o 'GLIBC_[0-9.]*' | sort -Vu | tail -n1)
  echo "$rel: glibc ${glibc#GLIBC_}; needs $needed"
  case "$needed" in *libstdc++*|*libgcc_s*) fail "$rel links the system's C++ runtime" ;; esac
  ! objdump -T "$file" | grep -qE 'GLIBCXX_|CXXABI_' || fail "$rel asks for libstdc++ symbol versions"
  [ "$(printf '%s\n' "${glibc#GLIBC_}" 2.31 | sort -V | tail -n1)" = 2.31 ] || fail "$rel needs glibc ${glibc#GLIBC_}"
  ! readelf -S "$file" | grep -qE '\.symtab|\.debug_' || fail "$rel is not stripped"
  readelf -S "$file" | grep -q '\.gnu_debuglink' || fail "$rel has no link to its debug symbols"
done < <(find "$release" -type f -print0)

step "debug symbols beside the archive"
debug_archive="${archive%.tar.gz}-debug.tar.gz"
mkdir "$work/debug"
tar -xzf "$debug_archive" -C "$work/debug"
debug="$work/debug/$name-debug"
while IFS= read -r -d '' file; do
  head -c 4 "$file" | grep -q $'\x7fELF' || continue
  rel="${file#"$release"/}"
  symbols="$debug/$rel.debug"
  [ -f "$symbols" ] || fail "no debug symbols for $rel"
  readelf -S "$symbols" | grep -q '\.symtab' || fail "$rel.debug holds no symbol table"
  # The link names the file and carries its CRC-32 (the last four bytes), which gzip's trailer also holds.
  objcopy --dump-section .gnu_debuglink="$work/link" "$file" "$work/stripped-copy"
  [ "$(tail -c 4 "$work/link" | od -An -tx1)" = "$(gzip -c < "$symbols" | tail -c 8 | head -c 4 | od -An -tx1)" ] \
    || fail "$rel's debug link does not match $rel.debug"
  echo "$rel -> $rel.debug ($(du -k "$symbols" | cut -f1) KiB)"
done < <(find "$release" -type f -print0)

step "install.sh into an empty HOME"
home="$work/home"
mkdir "$home"
listing() { (cd "$home" && find . -mindepth 1 -printf '%p %y %m %s\n' | LC_ALL=C sort); }
before="$(listing)"
user() { env -u XDG_DATA_HOME -u XDG_CONFIG_HOME -u XDG_CACHE_HOME -u LV2_PATH -u CLAP_PATH -u MANPATH HOME="$home" "$@"; }
# The host programs run as the user too, except that their own cache (a GUI process's dconf file) goes
# elsewhere: it is theirs, not something install.sh placed, and HOME must show only the package's traces.
host_cache="$work/host-cache"
mkdir "$host_cache"
as_host() { user XDG_CACHE_HOME="$host_cache" "$@"; }
user "$release/install.sh"
vst3="$home/.vst3/qrv Veerline.vst3"
lv2="$home/.lv2/qrv Veerline.lv2"
clap="$home/.clap/qrv Veerline.clap"
app="$home/.local/bin/qrv-veerline"
cli="$home/.local/bin/veerline"
desktop="$home/.local/share/applications/qrv-veerline.desktop"
manual="$home/.local/share/man/man1/veerline.1"
for p in "$vst3" "$lv2" "$clap" "$app" "$cli" "$desktop" "$manual"; do [ -e "$p" ] || fail "not installed: $p"; done
cmp -s "$clap" "$release/CLAP/qrv Veerline.clap" || fail "the installed CLAP is not the archive's"

step "VST3 through our host (installed copy)"
host="$build/tests/host/VeerlineHost_artefacts/Release/VeerlineHost"
# All of them, the audio-thread guard and the leak check included: the installed plug-in is stripped and
# carries its own C++ runtime, so it is not the build tree's file.
as_host VEERLINE_VST3_BUNDLE="$vst3" "$host"
as_host VEERLINE_VST3_BUNDLE="$vst3" "$host" --render "$work/vst3-reference.f32"

step "LV2: found on the default path, described by lv2ls/lv2info, played by lilv"
as_host lv2ls | grep -qxF "urn:quorvel:veerline" || fail "lv2ls does not find the plug-in in ~/.lv2 by default"
as_host bash tests/lv2host/check-lv2-tools.sh "$lv2" "urn:quorvel:veerline" >/dev/null
as_host VEERLINE_LV2_BUNDLE="$lv2" VEERLINE_VST3_REFERENCE="$work/vst3-reference.f32" "$build/tests/lv2host/VeerlineLv2Host"

step "CLAP through the plain C API"
as_host VEERLINE_CLAP_FILE="$clap" VEERLINE_VST3_REFERENCE="$work/vst3-reference.f32" "$build/tests/claphost/VeerlineClapHost"

step "standalone app and its menu entry"
desktop-file-validate "$desktop"
grep -qxF "Exec=\"$app\"" "$desktop" || fail "the menu entry does not start $app"
as_host VEERLINE_STANDALONE_APP="$app" "$build/tests/standalone/VeerlineStandaloneTest"

step "veerline render"
[ "$(as_host "$cli" --version)" = "veerline $version" ] || fail "veerline --version says $(as_host "$cli" --version)"
input=/usr/share/sounds/alsa/Front_Center.wav
as_host "$cli" render "$input" "$work/installed.wav" --stage 24 --freq 250 --slope 0.5 --output -1dB
"$build/cli/veerline" render "$input" "$work/built.wav" --stage 24 --freq 250 --slope 0.5 --output -1dB --quiet
cmp "$work/installed.wav" "$work/built.wav" || fail "the installed veerline renders other bytes than the build's"

step "man veerline"
# As a user's shell finds it: man looks beside each folder on PATH, ~/.local/bin among them.
as_man() { user PATH="$home/.local/bin:/usr/local/bin:/usr/bin:/bin" "$@"; }
[ "$(as_man man -w veerline)" = "$manual" ] || fail "man veerline does not find $manual (it finds: $(as_man man -w veerline 2>&1))"
shown="$(as_man MANWIDTH=80 man veerline 2>&1)" || fail "man veerline failed: $shown"
grep -q "veerline suggest" <<< "$shown" || fail "man veerline does not show the page: $shown"

step "uninstall.sh leaves HOME as it was"
user "$release/uninstall.sh"
! as_man man -w veerline >/dev/null 2>&1 || fail "man veerline still finds $(as_man man -w veerline) after uninstall"
after="$(listing)"
[ "$after" = "$before" ] || fail "HOME differs after uninstall: $(diff <(echo "$before") <(echo "$after"))"
echo
echo "$name: checksum, install, VST3, LV2, CLAP, standalone, veerline render, man veerline and uninstall all pass"
