// Compiles JUCE's VST3 hosting into a library of its own; the VST3 fuzz targets use it.
#include <juce_audio_processors/juce_audio_processors.h>
