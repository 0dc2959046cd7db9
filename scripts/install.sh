#!/usr/bin/env bash
# Builds the VST3, installs it into the user's VST3 folder and loads it there once as a host would.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/build.sh --target Veerline_VST3 VeerlineHost
bundle="build/${VEERLINE_PRESET:-release}/Veerline_artefacts/Release/VST3/qrv Veerline.vst3"
dest="${VST3_DIR:-$HOME/.vst3}"
mkdir -p "$dest"
rm -rf "$dest/qrv Veerline.vst3"
cp -R "$bundle" "$dest/"
echo "Installed: $dest/qrv Veerline.vst3"

"build/${VEERLINE_PRESET:-release}/tests/host/VeerlineHost_artefacts/Release/VeerlineHost" --report "$dest/qrv Veerline.vst3"
