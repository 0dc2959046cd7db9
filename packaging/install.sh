#!/usr/bin/env bash
# Installs qrv Veerline from this unpacked release folder; needs no build tools.
#   ./install.sh            for the current user (~/.vst3, ~/.lv2, ~/.clap, ~/.local/bin, application menu, man page)
#   sudo ./install.sh --system   for every user (/usr/local/lib/vst3, /usr/local/lib/lv2, /usr/lib/clap, /usr/local/bin)
# Running it again, or over an older version, replaces what is there. ./uninstall.sh removes it again.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"

system=0
for arg in "$@"; do
  case "$arg" in
    --system) system=1 ;;
    -h|--help) sed -n '2,5p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "install.sh: unknown option '$arg' (--system, --help)" >&2; exit 2 ;;
  esac
done

if [ "$system" = 1 ]; then
  [ "$(id -u)" -eq 0 ] || { echo "install.sh: --system needs root (sudo ./install.sh --system)" >&2; exit 1; }
  VST3_DIR="${VST3_DIR:-/usr/local/lib/vst3}"
  LV2_DIR="${LV2_DIR:-/usr/local/lib/lv2}"
  # The only system-wide folder CLAP hosts are required to search.
  CLAP_DIR="${CLAP_DIR:-/usr/lib/clap}"
  BIN_DIR="${BIN_DIR:-/usr/local/bin}"
  APPS_DIR="${APPS_DIR:-/usr/local/share/applications}"
  MAN_DIR="${MAN_DIR:-/usr/local/share/man/man1}"
  STATE_DIR="${STATE_DIR:-/usr/local/share/qrv-veerline}"
else
  [ -n "${HOME:-}" ] || { echo "install.sh: HOME is not set" >&2; exit 1; }
  data_home="${XDG_DATA_HOME:-$HOME/.local/share}"
  VST3_DIR="${VST3_DIR:-$HOME/.vst3}"
  LV2_DIR="${LV2_DIR:-$HOME/.lv2}"
  CLAP_DIR="${CLAP_DIR:-$HOME/.clap}"
  BIN_DIR="${BIN_DIR:-$HOME/.local/bin}"
  APPS_DIR="${APPS_DIR:-$data_home/applications}"
  # Beside ~/.local/bin, not under XDG_DATA_HOME: man looks in ../share/man of each folder on PATH.
  MAN_DIR="${MAN_DIR:-$HOME/.local/share/man/man1}"
  STATE_DIR="${STATE_DIR:-$data_home/qrv-veerline}"
fi
manifest="$STATE_DIR/install-manifest"
version="$(cat "$here/VERSION")"

for item in "VST3/qrv Veerline.vst3" "LV2/qrv Veerline.lv2" "CLAP/qrv Veerline.clap" \
            bin/qrv-veerline bin/veerline share/qrv-veerline.desktop.in man/veerline.1; do
  [ -e "$here/$item" ] || { echo "install.sh: $item is missing from $here; unpack the archive again" >&2; exit 1; }
done

# Folders this run creates are recorded, so that uninstalling can take away exactly those (when empty).
created=()
make_dir() {
  local dir="$1" missing=()
  while [ ! -d "$dir" ]; do missing=("$dir" "${missing[@]}"); dir="$(dirname "$dir")"; done
  for dir in "${missing[@]}"; do
    mkdir "$dir"
    created+=("$dir")
  done
}

# Our own half-finished copies from an interrupted earlier run: named so that no host takes them for a plug-in.
sweep() {
  local dir="$1" name="$2"
  [ -d "$dir" ] || return 0
  find "$dir" -maxdepth 1 -name ".$name.veerline-*" -exec rm -rf {} +
}

# Copies to a temporary name beside the destination and renames it into place, so the destination
# is either the old copy or the complete new one, never a partial one.
place() {
  local source="$1" dir="$2" name="$3" mode="${4:-}"
  local target="$dir/$name" partial="$dir/.$name.veerline-partial.$$" old="$dir/.$name.veerline-old.$$"
  make_dir "$dir"
  sweep "$dir" "$name"
  cp -R "$source" "$partial"
  [ -z "$mode" ] || chmod "$mode" "$partial"
  if [ -d "$target" ] && [ ! -L "$target" ]; then
    # A folder cannot be renamed over another: the old one steps aside first.
    mv -T "$target" "$old"
    mv -T "$partial" "$target"
    rm -rf "$old"
  else
    mv -fT "$partial" "$target"
  fi
  echo "Installed: $target"
}

installed=(
  "$VST3_DIR/qrv Veerline.vst3"
  "$LV2_DIR/qrv Veerline.lv2"
  "$CLAP_DIR/qrv Veerline.clap"
  "$BIN_DIR/qrv-veerline"
  "$BIN_DIR/veerline"
  "$APPS_DIR/qrv-veerline.desktop"
  "$MAN_DIR/veerline.1"
)

# An earlier install may have put things where this one does not: those go, and its record of the
# folders it created carries over.
if [ -f "$manifest" ]; then
  while IFS=$'\t' read -r kind path; do
    case "$kind" in
      dir) created+=("$path") ;;
      path)
        keep=0
        for p in "${installed[@]}"; do [ "$p" = "$path" ] && keep=1; done
        if [ "$keep" = 0 ] && [ -e "$path" ]; then rm -rf "$path"; echo "Removed (no longer part of it): $path"; fi ;;
    esac
  done < "$manifest"
fi

place "$here/VST3/qrv Veerline.vst3" "$VST3_DIR" "qrv Veerline.vst3"
place "$here/LV2/qrv Veerline.lv2" "$LV2_DIR" "qrv Veerline.lv2"
place "$here/CLAP/qrv Veerline.clap" "$CLAP_DIR" "qrv Veerline.clap" 755
place "$here/bin/qrv-veerline" "$BIN_DIR" "qrv-veerline" 755
place "$here/bin/veerline" "$BIN_DIR" "veerline" 755
desktop="$(mktemp)"
trap 'rm -f "$desktop"' EXIT
sed "s|@BINARY@|$BIN_DIR/qrv-veerline|" "$here/share/qrv-veerline.desktop.in" > "$desktop"
place "$desktop" "$APPS_DIR" "qrv-veerline.desktop" 644
place "$here/man/veerline.1" "$MAN_DIR" "veerline.1" 644
# No update-desktop-database: the entry declares no MIME types, menus see new entries by themselves, and
# its cache file would be something of ours that uninstalling could not tell from the user's.

make_dir "$STATE_DIR"
{
  echo "# qrv Veerline $version: what install.sh put here; uninstall.sh removes exactly this."
  for path in "${installed[@]}"; do printf 'path\t%s\n' "$path"; done
  for dir in "${created[@]}"; do printf 'dir\t%s\n' "$dir"; done
  printf 'dir\t%s\n' "$STATE_DIR"
} | awk '!seen[$0]++' > "$manifest.partial.$$"
mv -f "$manifest.partial.$$" "$manifest"

echo "qrv Veerline $version is installed. Remove it with: $here/uninstall.sh$([ "$system" = 1 ] && echo " --system")"
case ":$PATH:" in
  *":$BIN_DIR:"*) ;;
  *) echo "Add $BIN_DIR to PATH to run veerline and qrv-veerline by name and to read man veerline." ;;
esac
