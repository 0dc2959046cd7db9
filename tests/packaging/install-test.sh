#!/usr/bin/env bash
# The release's install.sh and uninstall.sh on a release folder of stand-in files, each case in a new
# HOME: a first install and its removal, the user's own files and settings, an install over an older
# version, and an install killed while copying a bundle.
# Usage: install-test.sh <source tree>
set -euo pipefail
src="$(cd "$1" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# A release folder like the archive's, with stand-ins for the binaries (their text names the version).
make_release() {
  local dir="$1" version="$2"
  mkdir -p "$dir"/{bin,share,CLAP,man} "$dir/VST3/qrv Veerline.vst3/Contents/x86_64-linux" "$dir/LV2/qrv Veerline.lv2"
  cp "$src/packaging/install.sh" "$src/packaging/uninstall.sh" "$dir/"
  cp "$src/resources/linux/qrv-veerline.desktop.in" "$dir/share/"
  cp "$src/docs/veerline.1" "$dir/man/"
  echo "$version" > "$dir/VERSION"
  for f in "VST3/qrv Veerline.vst3/Contents/x86_64-linux/qrv Veerline.so" "LV2/qrv Veerline.lv2/qrv Veerline.so" \
           "LV2/qrv Veerline.lv2/manifest.ttl" "CLAP/qrv Veerline.clap" bin/qrv-veerline bin/veerline; do
    echo "$version $f" > "$dir/$f"
  done
}

listing() { (cd "$1" && find . -mindepth 1 -printf '%p %y %m\n' | LC_ALL=C sort); }

run() { env -u XDG_DATA_HOME -u XDG_CONFIG_HOME HOME="$home" PATH="${fake_path:-}$PATH" "$@"; }

new_home() { home="$work/home-$1"; mkdir "$home"; }

make_release "$work/old" 0.9.0
# The older version shipped a file the new one no longer has.
echo stale > "$work/old/VST3/qrv Veerline.vst3/Contents/old-only.txt"
make_release "$work/new" 1.0.0

installed=(".vst3/qrv Veerline.vst3" ".lv2/qrv Veerline.lv2" ".clap/qrv Veerline.clap"
           ".local/bin/qrv-veerline" ".local/bin/veerline" ".local/share/applications/qrv-veerline.desktop"
           ".local/share/man/man1/veerline.1")

# The page `man veerline` opens for a shell whose PATH starts with the given folder, or nothing.
man_page() { env -u MANPATH HOME="$home" PATH="$1:/usr/bin:/bin" man -w veerline 2>/dev/null || true; }

# 1. Into an empty HOME and out again: everything in place, then nothing left, not even a folder.
new_home fresh
run "$work/new/install.sh" > "$work/out" || fail "install into an empty HOME: $(cat "$work/out")"
for p in "${installed[@]}"; do [ -e "$home/$p" ] || fail "not installed: ~/$p"; done
diff -r "$work/new/VST3/qrv Veerline.vst3" "$home/.vst3/qrv Veerline.vst3" >/dev/null || fail "VST3 bundle differs from the release's"
[ -x "$home/.local/bin/veerline" ] && [ -x "$home/.clap/qrv Veerline.clap" ] || fail "binaries not executable"
grep -qxF "Exec=\"$home/.local/bin/qrv-veerline\"" "$home/.local/share/applications/qrv-veerline.desktop" \
  || fail "desktop entry does not start the installed app"
if command -v man >/dev/null; then
  [ "$(man_page "$home/.local/bin")" = "$home/.local/share/man/man1/veerline.1" ] \
    || fail "man veerline does not find the installed page (finds '$(man_page "$home/.local/bin")')"
fi
run "$work/new/uninstall.sh" > "$work/out" || fail "uninstall: $(cat "$work/out")"
[ -z "$(listing "$home")" ] || fail "uninstall left in an empty HOME: $(listing "$home")"
[ -z "$(man_page "$home/.local/bin")" ] || fail "man veerline still finds $(man_page "$home/.local/bin") after uninstall"

# 2. The user's own plug-ins, tools and settings stay; --purge takes only our settings.
new_home user
mkdir -p "$home/.vst3/Other.vst3" "$home/.local/bin" "$home/.config/Quorvel/qrv Veerline" "$home/.config/Quorvel/Other"
echo mine > "$home/.vst3/Other.vst3/file"
echo mine > "$home/.local/bin/mytool"
echo '{"uiScale": 2}' > "$home/.config/Quorvel/qrv Veerline/settings.txt"
echo mine > "$home/.config/Quorvel/Other/settings.txt"
echo '<x/>' > "$home/.config/qrv Veerline.settings"
before="$(listing "$home")"
run "$work/new/install.sh" >/dev/null || fail "install beside the user's files"
run "$work/new/uninstall.sh" > "$work/out" || fail "uninstall beside the user's files"
[ "$(listing "$home")" = "$before" ] || fail "uninstall changed the user's files: $(diff <(echo "$before") <(listing "$home"))"
grep -q -- "--purge" "$work/out" || fail "uninstall does not say that the settings stay"
run "$work/new/uninstall.sh" --purge >/dev/null || fail "uninstall --purge"
[ ! -e "$home/.config/Quorvel/qrv Veerline" ] && [ ! -e "$home/.config/qrv Veerline.settings" ] || fail "--purge kept our settings"
[ -f "$home/.config/Quorvel/Other/settings.txt" ] && [ -f "$home/.vst3/Other.vst3/file" ] && [ -f "$home/.local/bin/mytool" ] \
  || fail "--purge took the user's other files"

# 3. Over an older version: the new one replaces it whole, and uninstalling removes both installs' traces.
new_home upgrade
run "$work/old/install.sh" >/dev/null || fail "install of the older version"
run "$work/new/install.sh" >/dev/null || fail "install over the older version"
diff -r "$work/new/VST3/qrv Veerline.vst3" "$home/.vst3/qrv Veerline.vst3" >/dev/null \
  || fail "after the upgrade the VST3 bundle is not the new one: $(diff -r "$work/new/VST3/qrv Veerline.vst3" "$home/.vst3/qrv Veerline.vst3")"
grep -q "^1.0.0 " "$home/.local/bin/veerline" || fail "veerline is still the old one"
grep -q "qrv Veerline 1.0.0" "$home/.local/share/qrv-veerline/install-manifest" || fail "manifest not of the new version"
run "$work/new/uninstall.sh" >/dev/null
[ -z "$(listing "$home")" ] || fail "uninstall after an upgrade left: $(listing "$home")"

# 4. Killed while copying the VST3 bundle (a crash, a power cut): the old bundle stays whole, no
# host sees a partial one, and the next run finishes the job and clears the remains.
new_home interrupted
run "$work/old/install.sh" >/dev/null
mkdir "$work/fake-bin"
cat > "$work/fake-bin/cp" <<'FAKE'
#!/usr/bin/env bash
# Copies half a bundle, then kills the installer that called it.
for last; do :; done
if [[ "$last" == *".qrv Veerline.vst3.veerline-partial."* ]]; then
  /bin/cp "$@"
  find "$last" -type f | head -n 1 | xargs -r -d '\n' rm -f
  kill -KILL "$PPID"
  exit 1
fi
exec /bin/cp "$@"
FAKE
chmod +x "$work/fake-bin/cp"
fake_path="$work/fake-bin:" run "$work/new/install.sh" >/dev/null 2>&1 && fail "the installer was not interrupted"
fake_path=""
diff -r "$work/old/VST3/qrv Veerline.vst3" "$home/.vst3/qrv Veerline.vst3" >/dev/null \
  || fail "an interrupted install damaged the installed bundle"
bundles="$(cd "$home/.vst3" && find . -mindepth 1 -maxdepth 1 -name '*.vst3' | LC_ALL=C sort | tr '\n' ' ')"
[ "$bundles" = "./qrv Veerline.vst3 " ] || fail "hosts would see these VST3 bundles: $bundles"
[ -n "$(find "$home/.vst3" -maxdepth 1 -name '.*veerline-partial*')" ] || fail "the fake cp did not stop the copy"
run "$work/new/install.sh" >/dev/null || fail "install after an interrupted one"
diff -r "$work/new/VST3/qrv Veerline.vst3" "$home/.vst3/qrv Veerline.vst3" >/dev/null || fail "the rerun did not install the new bundle"
[ -z "$(find "$home" -name '*veerline-partial*' -o -name '*veerline-old*')" ] || fail "the rerun left partial copies"
run "$work/new/uninstall.sh" >/dev/null
[ -z "$(listing "$home")" ] || fail "uninstall after an interrupted install left: $(listing "$home")"

# 5. For every user (as root; the system folders redirected into this test's folder): nothing goes
# into HOME, and uninstall --system takes it all away again.
if [ "$(id -u)" -eq 0 ]; then
  new_home system
  sys="$work/system"
  mkdir "$sys"
  dirs=(VST3_DIR="$sys/lib/vst3" LV2_DIR="$sys/lib/lv2" CLAP_DIR="$sys/lib/clap" BIN_DIR="$sys/bin"
        APPS_DIR="$sys/share/applications" MAN_DIR="$sys/share/man/man1" STATE_DIR="$sys/share/qrv-veerline")
  run env "${dirs[@]}" "$work/new/install.sh" --system >/dev/null || fail "install --system"
  [ -d "$sys/lib/vst3/qrv Veerline.vst3" ] && [ -x "$sys/bin/veerline" ] && [ -f "$sys/share/qrv-veerline/install-manifest" ] \
    || fail "install --system did not install into the system folders"
  if command -v man >/dev/null; then
    [ "$(man_page "$sys/bin")" = "$sys/share/man/man1/veerline.1" ] || fail "man veerline does not find the system-wide page"
  fi
  [ -z "$(listing "$home")" ] || fail "install --system wrote into HOME: $(listing "$home")"
  run "$work/new/uninstall.sh" >/dev/null
  [ -d "$sys/lib/vst3/qrv Veerline.vst3" ] || fail "a user's uninstall removed the system-wide install"
  run env "${dirs[@]}" "$work/new/uninstall.sh" --system >/dev/null || fail "uninstall --system"
  [ -z "$(listing "$sys")" ] || fail "uninstall --system left: $(listing "$sys")"
  [ -z "$(man_page "$sys/bin")" ] || fail "man veerline still finds $(man_page "$sys/bin") after uninstall --system"
else
  echo "not root: install --system not tried"
fi

# 6. Wrong use is refused before anything is touched.
new_home usage
set +e
run "$work/new/install.sh" --bogus >/dev/null 2>&1; [ $? -eq 2 ] || fail "install.sh accepted an unknown option"
rm "$work/new/bin/veerline"
run "$work/new/install.sh" >/dev/null 2>&1; [ $? -eq 1 ] || fail "install.sh ran from an incomplete folder"
set -e
[ -z "$(listing "$home")" ] || fail "a refused install wrote into HOME: $(listing "$home")"

if [ "$failures" -gt 0 ]; then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "install.sh and uninstall.sh: all cases pass"
