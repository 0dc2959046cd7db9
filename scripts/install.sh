#!/usr/bin/env bash
# Builds every format and the `veerline` tool, installs each where Linux hosts look for it (and the
# tool's man page where man finds it) and loads each plug-in once as a host would, printing what that
# host sees.
#   bash scripts/install.sh              install
#   bash scripts/install.sh --uninstall  remove everything this script installed
set -euo pipefail
cd "$(dirname "$0")/.."

VST3_DIR="${VST3_DIR:-$HOME/.vst3}"
LV2_DIR="${LV2_DIR:-$HOME/.lv2}"
CLAP_DIR="${CLAP_DIR:-$HOME/.clap}"
BIN_DIR="${BIN_DIR:-$HOME/.local/bin}"
APPS_DIR="${APPS_DIR:-$HOME/.local/share/applications}"
# Beside BIN_DIR: man looks in ../share/man of each folder on PATH.
MAN_DIR="${MAN_DIR:-$HOME/.local/share/man/man1}"

installed=(
  "$VST3_DIR/qrv Veerline.vst3"
  "$LV2_DIR/qrv Veerline.lv2"
  "$CLAP_DIR/qrv Veerline.clap"
  "$BIN_DIR/qrv-veerline"
  "$APPS_DIR/qrv-veerline.desktop"
  "$BIN_DIR/veerline"
  "$MAN_DIR/veerline.1"
)

if [ "${1:-}" = "--uninstall" ]; then
  for path in "${installed[@]}"; do
    if [ -e "$path" ]; then
      rm -rf "$path"
      echo "Removed: $path"
    fi
  done
  exit 0
fi

bash scripts/build.sh --target Veerline_VST3 Veerline_LV2 Veerline_CLAP Veerline_Standalone \
  VeerlineHost VeerlineLv2Host VeerlineClapHost VeerlineCli
build="build/${VEERLINE_PRESET:-release}"
artefacts="$build/Veerline_artefacts/Release"

mkdir -p "$VST3_DIR" "$LV2_DIR" "$CLAP_DIR" "$BIN_DIR" "$APPS_DIR" "$MAN_DIR"
rm -rf "${installed[0]}" "${installed[1]}"
cp -R "$artefacts/VST3/qrv Veerline.vst3" "$VST3_DIR/"
cp -R "$artefacts/LV2/qrv Veerline.lv2" "$LV2_DIR/"
install -m 755 "$artefacts/CLAP/qrv Veerline.clap" "$CLAP_DIR/qrv Veerline.clap"
install -m 755 "$artefacts/Standalone/qrv Veerline" "$BIN_DIR/qrv-veerline"
install -m 755 "$build/cli/veerline" "$BIN_DIR/veerline.new"
mv -f "$BIN_DIR/veerline.new" "$BIN_DIR/veerline"
install -m 644 docs/veerline.1 "$MAN_DIR/veerline.1"
sed "s|@BINARY@|$BIN_DIR/qrv-veerline|" resources/linux/qrv-veerline.desktop.in > "$APPS_DIR/qrv-veerline.desktop"
command -v update-desktop-database >/dev/null && update-desktop-database "$APPS_DIR" 2>/dev/null || true
for path in "${installed[@]}"; do
  echo "Installed: $path"
done

echo
echo "VST3, through JUCE's VST3 hosting:"
"$build/tests/host/VeerlineHost_artefacts/Release/VeerlineHost" --report "${installed[0]}"
echo
echo "LV2, as lv2ls finds it on LV2_PATH=$LV2_DIR and lilv (the LV2 reference host library) loads it:"
LV2_PATH="$LV2_DIR" lv2ls | grep -F "urn:quorvel:" || { echo "lv2ls does not list it" >&2; exit 1; }
"$build/tests/lv2host/VeerlineLv2Host" --report "${installed[1]}"
echo
echo "CLAP, through the plain CLAP C API:"
"$build/tests/claphost/VeerlineClapHost" --report "${installed[2]}"
echo
echo "Standalone: ${installed[3]}, in application menus as 'qrv Veerline' (${installed[4]})"
echo
echo "Command-line tool: $("${installed[5]}" --version), manual page ${installed[6]} (man veerline)"
case ":$PATH:" in
  *":$BIN_DIR:"*) ;;
  *) echo "Add $BIN_DIR to PATH to run veerline and qrv-veerline by name and to read man veerline." ;;
esac
echo
echo "Uninstall with: bash scripts/install.sh --uninstall"
