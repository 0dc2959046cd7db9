#!/usr/bin/env bash
# Prints the path of JUCE 8 from Debian trixie's `juce` source package (Debian's patches, none of
# ours: CMake applies those to a copy), fetching it on first use.
set -euo pipefail
exec bash "$(dirname "$0")/fetch-debian-source.sh" juce trixie "${JUCE_VERSION_PREFIX:-8.0.6}"
