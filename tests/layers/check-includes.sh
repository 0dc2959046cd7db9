#!/usr/bin/env bash
# check-includes.sh SRC_FOLDER [ENGINE_ARCHIVE]
# Each folder of src/ includes only its own headers and those of the folders below it:
#   dsp < analysis < plugin < widgets < displays < editor
# The one exception is the processor's createEditor, which names the editor. The engine (dsp,
# analysis) reads no JUCE GUI module and no parameter tree, and its archive, where given, holds none of
# those modules' code.
set -uo pipefail
src="${1:?usage: check-includes.sh SRC_FOLDER [ENGINE_ARCHIVE]}"
archive="${2:-}"

# Written for bash 3.2 too (macOS): no associative arrays.
layers="dsp analysis plugin widgets displays editor"
allowed() { # the folders a folder may include: itself and those below it
  local result=""
  for layer in $layers; do
    result="$result $layer"
    [ "$layer" = "$1" ] && break
  done
  echo "$result"
}
exception='plugin/ThisPluginAudioProcessor.cpp:editor/ThisPluginAudioProcessorEditor.h'
gui_modules='juce_gui_basics|juce_gui_extra|juce_graphics|juce_events|juce_data_structures|juce_audio_processors|juce_audio_utils|juce_audio_devices'

faults=0
checked=0
for folder in $layers; do
  [ -d "$src/$folder" ] || { echo "missing folder: $src/$folder"; faults=$((faults + 1)); continue; }
  while IFS= read -r line; do
    file="${line%%:*}"
    header="$(sed -E 's/.*#include "([^"]+)".*/\1/' <<<"$line")"
    checked=$((checked + 1))
    owner="${header%%/*}"
    [ "$owner" = "$header" ] && continue # generated headers such as the font's binary data
    [ "$folder/${file##*/}:$header" = "$exception" ] && continue
    if [[ " $(allowed "$folder") " != *" $owner "* ]]; then
      echo "$folder/${file##*/} includes $header, from a layer above it"
      faults=$((faults + 1))
    fi
  done < <(cd "$src/$folder" && grep -H '#include "' -- *.h *.cpp 2>/dev/null)

  if [ "$folder" = dsp ] || [ "$folder" = analysis ]; then
    while IFS= read -r line; do
      echo "$folder/$line: a GUI or plug-in module in the engine"
      faults=$((faults + 1))
    done < <(cd "$src/$folder" && grep -HE "#include <($gui_modules)/" -- *.h *.cpp 2>/dev/null)
  fi
done

if [ -n "$archive" ]; then
  members="$(ar t "$archive")" || { echo "cannot list $archive"; exit 1; }
  if ! grep -qE '^juce_core\.(cpp|mm)\.o$' <<<"$members"; then
    echo "$archive holds no juce_core: not the engine's archive?"
    faults=$((faults + 1))
  fi
  while IFS= read -r member; do
    echo "$archive holds $member"
    faults=$((faults + 1))
  done < <(grep -E "^($gui_modules)" <<<"$members")
fi

if [ "$checked" -eq 0 ]; then
  echo "no #include lines found under $src"
  exit 1
fi
echo "$checked includes checked, $faults out of order"
[ "$faults" -eq 0 ]
