#!/usr/bin/env bash
# Builds the VST3, installs it into the user's VST3 folder and loads it there once as a host would;
# installs the `veerline` console program into ~/.local/bin.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/build.sh --target Veerline_VST3 VeerlineHost VeerlineCli
bundle="build/${VEERLINE_PRESET:-release}/Veerline_artefacts/Release/VST3/qrv Veerline.vst3"
dest="${VST3_DIR:-$HOME/.vst3}"
mkdir -p "$dest"
rm -rf "$dest/qrv Veerline.vst3"
cp -R "$bundle" "$dest/"
echo "Installed: $dest/qrv Veerline.vst3"

"build/${VEERLINE_PRESET:-release}/tests/host/VeerlineHost_artefacts/Release/VeerlineHost" --report "$dest/qrv Veerline.vst3"

bin="${VEERLINE_BIN_DIR:-$HOME/.local/bin}"
mkdir -p "$bin"
install -m 755 "build/${VEERLINE_PRESET:-release}/cli/veerline" "$bin/veerline.new"
mv -f "$bin/veerline.new" "$bin/veerline"
echo "Installed: $bin/veerline"
case ":$PATH:" in
  *":$bin:"*) ;;
  *) echo "Add $bin to PATH to run veerline by name." ;;
esac
"$bin/veerline" --version
