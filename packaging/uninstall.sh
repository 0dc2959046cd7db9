#!/usr/bin/env bash
# Removes what install.sh installed, as recorded in its manifest, and nothing else.
#   ./uninstall.sh                  the current user's install
#   sudo ./uninstall.sh --system    the install for every user
#   --purge                         also remove this user's qrv Veerline settings (kept otherwise)
set -euo pipefail

system=0
purge=0
for arg in "$@"; do
  case "$arg" in
    --system) system=1 ;;
    --purge) purge=1 ;;
    -h|--help) sed -n '2,5p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "uninstall.sh: unknown option '$arg' (--system, --purge, --help)" >&2; exit 2 ;;
  esac
done

if [ "$system" = 1 ]; then
  [ "$(id -u)" -eq 0 ] || { echo "uninstall.sh: --system needs root (sudo ./uninstall.sh --system)" >&2; exit 1; }
  STATE_DIR="${STATE_DIR:-/usr/local/share/qrv-veerline}"
else
  [ -n "${HOME:-}" ] || { echo "uninstall.sh: HOME is not set" >&2; exit 1; }
  STATE_DIR="${STATE_DIR:-${XDG_DATA_HOME:-$HOME/.local/share}/qrv-veerline}"
fi
manifest="$STATE_DIR/install-manifest"

if [ -f "$manifest" ]; then
  dirs=()
  while IFS=$'\t' read -r kind path; do
    case "$kind" in
      path)
        if [ -e "$path" ] || [ -L "$path" ]; then
          rm -rf "$path"
          echo "Removed: $path"
        fi
        # Leftovers of an interrupted install of this item.
        find "$(dirname "$path")" -maxdepth 1 -name ".$(basename "$path").veerline-*" -exec rm -rf {} + 2>/dev/null || true ;;
      dir) dirs+=("$path") ;;
    esac
  done < "$manifest"
  rm -f "$manifest"
  # Folders install.sh created, deepest first, and only while nothing else is in them.
  if [ "${#dirs[@]}" -gt 0 ]; then
    while IFS= read -r dir; do
      rmdir "$dir" 2>/dev/null && echo "Removed empty folder: $dir" || true
    done < <(printf '%s\n' "${dirs[@]}" | awk '{ print length($0) "\t" $0 }' | sort -rn | cut -f2-)
  fi
else
  echo "No qrv Veerline install recorded in $STATE_DIR; nothing removed."
fi

if [ "$purge" = 1 ]; then
  config="${XDG_CONFIG_HOME:-$HOME/.config}"
  for path in "$config/Quorvel/qrv Veerline" "$config/qrv Veerline.settings"; do
    if [ -e "$path" ]; then
      rm -rf "$path"
      echo "Removed settings: $path"
    fi
  done
  rmdir "$config/Quorvel" 2>/dev/null || true
elif [ -e "${XDG_CONFIG_HOME:-$HOME/.config}/Quorvel/qrv Veerline" ] || [ -e "${XDG_CONFIG_HOME:-$HOME/.config}/qrv Veerline.settings" ]; then
  echo "Your settings stay in ${XDG_CONFIG_HOME:-$HOME/.config} (uninstall.sh --purge removes them)."
fi
