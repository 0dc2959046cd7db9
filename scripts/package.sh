#!/usr/bin/env bash
# Builds Release and writes the release archive for Linux x86_64 into build/dist:
#   qrv-Veerline-<version>-linux-x86_64.tar.gz          plug-ins, app, console tool and its man page, manual,
#                                                       install/uninstall, notices
#   qrv-Veerline-<version>-linux-x86_64.tar.gz.sha256   its checksum (sha256sum -c)
#   qrv-Veerline-<version>-linux-x86_64-debug.tar.gz    the binaries' debug symbols, found through .gnu_debuglink
set -euo pipefail
cd "$(dirname "$0")/.."
root="$(pwd)"

preset="${VEERLINE_PRESET:-release}"
build="$root/build/$preset"
dist="${VEERLINE_DIST_DIR:-$root/build/dist}"

# test.sh has just built everything and says so; otherwise build what ships.
[ "${VEERLINE_PACKAGE_BUILT:-0}" = 1 ] \
  || bash scripts/build.sh --target Veerline_VST3 Veerline_LV2 Veerline_CLAP Veerline_Standalone VeerlineCli

# The version the configured build was made with: CMake's own record of project(... VERSION ...).
version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")"
[ -n "$version" ] || { echo "package.sh: no CMAKE_PROJECT_VERSION in $build/CMakeCache.txt" >&2; exit 1; }
grep -qx 'VEERLINE_PORTABLE_BINARIES:BOOL=ON' "$build/CMakeCache.txt" \
  || { echo "package.sh: $build is not configured with VEERLINE_PORTABLE_BINARIES=ON" >&2; exit 1; }
# The root the binaries were built against: their static runtime and codecs, and so their licence
# texts, are that system's.
sysroot="$(sed -n 's/^VEERLINE_BUILD_ROOT:[A-Z]*=//p' "$build/CMakeCache.txt")"
[ -n "$sysroot" ] && [ -d "$sysroot/usr/share/doc" ] \
  || { echo "package.sh: $build was not built against a Debian 11 root (scripts/make-build-root.sh)" >&2; exit 1; }
juce_dir="$(sed -n 's/^VEERLINE_JUCE_DIR_USED:INTERNAL=//p' "$build/CMakeCache.txt")"
[ -d "$juce_dir" ] || { echo "package.sh: the JUCE tree of this build ($juce_dir) is gone" >&2; exit 1; }

name="qrv-Veerline-$version-linux-x86_64"
artefacts="$build/Veerline_artefacts/Release"
staging="$build/package"
stage="$staging/$name"
debug_stage="$staging/$name-debug"
rm -rf "$staging"
mkdir -p "$stage"/{VST3,LV2,CLAP,bin,share,licences} "$debug_stage" "$dist"

cp -R "$artefacts/VST3/qrv Veerline.vst3" "$stage/VST3/"
cp -R "$artefacts/LV2/qrv Veerline.lv2" "$stage/LV2/"
cp "$artefacts/CLAP/qrv Veerline.clap" "$stage/CLAP/"
cp "$artefacts/Standalone/qrv Veerline" "$stage/bin/qrv-veerline"
cp "$build/cli/veerline" "$stage/bin/veerline"
cp resources/linux/qrv-veerline.desktop.in "$stage/share/"
# The user manual with its pictures (the README's user part shows some of them) and the man page.
mkdir -p "$stage/docs/images" "$stage/man"
cp docs/manual.md "$stage/docs/"
cp docs/images/*.png "$stage/docs/images/"
cp docs/veerline.1 "$stage/man/"
cp CHANGELOG.md "$stage/"
cp packaging/install.sh packaging/uninstall.sh "$stage/"
chmod 755 "$stage/install.sh" "$stage/uninstall.sh"
echo "$version" > "$stage/VERSION"

# The user's part of the README: the sections marked for it.
awk '/<!-- user:begin -->/ { on = 1; next } /<!-- user:end -->/ { on = 0; print ""; next } on' README.md > "$stage/README.md"
grep -q . "$stage/README.md" || { echo "package.sh: README.md has no user sections" >&2; exit 1; }

# Notices and the licence texts they name (licences/<file> in the archive).
cp THIRD_PARTY_NOTICES.md "$stage/"
clap="third_party/clap-juce-extensions"
lic="$stage/licences"
formats="$juce_dir/modules/juce_audio_processors/format_types"
cp "$juce_dir/LICENSE.md" "$lic/JUCE-LICENSE.md"
cp "$juce_dir/debian/copyright" "$lic/JUCE-debian-copyright.txt"
cp "$juce_dir/modules/juce_graphics/fonts/harfbuzz/COPYING" "$lic/HarfBuzz-COPYING.txt"
cp "$juce_dir/modules/juce_graphics/unicode/sheenbidi/LICENSE" "$lic/SheenBidi-LICENSE.txt"
cp "$formats/VST3_SDK/LICENSE.txt" "$lic/VST3_SDK-LICENSE.txt"
cp "$formats/LV2_SDK/lv2/COPYING" "$lic/LV2-COPYING.txt"
cp "$clap/clap-libs/clap/LICENSE" "$lic/CLAP-LICENSE.txt"
cp "$clap/clap-libs/clap-helpers/LICENSE" "$lic/clap-helpers-LICENSE.txt"
cp "$clap/LICENSE.md" "$lic/clap-juce-extensions-LICENSE.md"
cp resources/LiberationSans-LICENSE.txt "$lic/LiberationSans-LICENSE.txt"
cp /usr/share/common-licenses/GPL-3 "$lic/GPL-3.txt"
cp "$sysroot/usr/share/doc/nlohmann-json3-dev/copyright" "$lic/nlohmann_json-copyright.txt"
cp "$sysroot/usr/share/doc/libjpeg62-turbo/copyright" "$lic/libjpeg-turbo-copyright.txt"
cp "$sysroot/usr/share/doc/gcc-10-base/copyright" "$lic/gcc-runtime-copyright.txt"
cp "$sysroot/usr/share/doc/libflac8/copyright" "$lic/libFLAC-copyright.txt"
cp "$sysroot/usr/share/doc/libvorbis0a/copyright" "$lic/libvorbis-copyright.txt"
cp "$sysroot/usr/share/doc/libogg0/copyright" "$lic/libogg-copyright.txt"
# Every text the notices name is there, and nothing unnamed.
missing=$(grep -o 'licences/[A-Za-z0-9._+-]\+' THIRD_PARTY_NOTICES.md | sort -u | while read -r f; do [ -f "$stage/$f" ] || echo "$f"; done)
[ -z "$missing" ] || { echo "package.sh: THIRD_PARTY_NOTICES.md names texts the archive lacks: $missing" >&2; exit 1; }
for f in "$lic"/*; do
  grep -qF "licences/$(basename "$f")" THIRD_PARTY_NOTICES.md || { echo "package.sh: THIRD_PARTY_NOTICES.md does not name $(basename "$f")" >&2; exit 1; }
done

# One archive for every x86-64 CPU: AVX instructions only in code chosen at run time by a CPU check,
# our all-pass kernels, libjpeg-turbo's SIMD routines and (in veerline) libFLAC's intrinsics.
for file in "$stage/CLAP/qrv Veerline.clap" "$stage/bin/veerline"; do
  avx=$(objdump -d --no-show-raw-insn -C "$file" \
        | awk '/^[0-9a-f]+ <.*>:$/ { fn = $0; next } /%[yz]mm|\tv[a-z0-9]+ / { if (!(fn in seen)) { seen[fn] = 1; print fn } }' \
        | grep -vE 'wavefront::(runAvx2|runAvx512|Engine<[^>]*Avx(2|512)Lanes>)|<jsimd_[a-z0-9_]*avx2[.A-Za-z0-9_]*>:|<FLAC__[a-z0-9_]*_intrin_(avx2|fma)[a-z0-9_]*>:' || true)
  [ -z "$avx" ] || { echo "package.sh: AVX code outside the run-time-chosen kernels in $file:" >&2; echo "$avx" >&2; exit 1; }
done

# The floor: no binary may ask for a glibc symbol newer than Debian 11's.
glibc_floor=2.31
while IFS= read -r -d '' file; do
  head -c 4 "$file" | grep -q $'\x7fELF' || continue
  newest=$(objdump -T "$file" | grep -o 'GLIBC_[0-9.]*' | sed 's/GLIBC_//' | sort -Vu | tail -n1)
  [ -n "$newest" ] || { echo "package.sh: no glibc symbol versions in ${file#"$stage"/}" >&2; exit 1; }
  [ "$(printf '%s\n' "$newest" "$glibc_floor" | sort -V | tail -n1)" = "$glibc_floor" ] \
    || { echo "package.sh: ${file#"$stage"/} needs glibc $newest; the release must run on $glibc_floor:" >&2
         objdump -T "$file" | grep -E "GLIBC_$newest\b" >&2; exit 1; }
  echo "${file#"$stage"/}: newest glibc symbol version $newest"
done < <(find "$stage" -type f -print0 | sort -z)

# Stripped binaries in the archive; their symbols beside it, each found again through its debug link.
while IFS= read -r -d '' file; do
  head -c 4 "$file" | grep -q $'\x7fELF' || continue
  rel="${file#"$stage"/}"
  mkdir -p "$(dirname "$debug_stage/$rel")"
  objcopy --only-keep-debug "$file" "$debug_stage/$rel.debug"
  strip --strip-unneeded "$file"
  (cd "$(dirname "$debug_stage/$rel")" && objcopy --add-gnu-debuglink="$(basename "$rel").debug" "$file")
done < <(find "$stage" -type f -print0)

# The same bytes from the same commit: fixed order, owners and times.
epoch="${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct 2>/dev/null || date +%s)}"
pack() {
  tar --sort=name --owner=0 --group=0 --numeric-owner --mtime="@$epoch" --format=gnu \
      -C "$staging" -cf - "$1" | gzip -9n > "$dist/$2.partial"
  mv -f "$dist/$2.partial" "$dist/$2"
}
pack "$name" "$name.tar.gz"
pack "$name-debug" "$name-debug.tar.gz"
(cd "$dist" && sha256sum "$name.tar.gz" > "$name.tar.gz.sha256")

echo "$dist/$name.tar.gz ($(du -k "$dist/$name.tar.gz" | cut -f1) KiB)"
echo "$dist/$name.tar.gz.sha256"
echo "$dist/$name-debug.tar.gz ($(du -k "$dist/$name-debug.tar.gz" | cut -f1) KiB)"
