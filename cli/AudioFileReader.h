#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

namespace cli
{

// A whole audio file in memory, as the program works on it.
struct AudioFileContents
{
    juce::AudioBuffer<float> samples;
    double sampleRate = 0.0;
    juce::String formatName;
};

// Reads WAV, AIFF, FLAC and Ogg Vorbis files of one or two channels. Every refusal (missing,
// unreadable, not audio, empty, more than two channels, a sample that is not finite) comes back as
// one line that names the file.
class AudioFileReader
{
public:
    static juce::Result read (const juce::File& file, AudioFileContents& contents);
};

} // namespace cli
