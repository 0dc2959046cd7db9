#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

namespace cli
{

// The formats the program reads: WAV, AIFF, FLAC and Ogg Vorbis.
struct AudioFileFormats
{
    static void registerAll (juce::AudioFormatManager& manager);
};

} // namespace cli
