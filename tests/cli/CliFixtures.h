#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <sstream>

namespace test
{

// A folder of its own for one test, removed afterwards.
struct ScratchFolder
{
    ScratchFolder();
    ~ScratchFolder();
    juce::File file (const juce::String& name) const { return folder.getChildFile (name); }
    juce::StringArray names() const; // everything in the folder, hidden files included
    juce::File folder;
};

// Writes a WAV (32-bit float unless told) of the buffer's channels.
void writeWav (const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate, int bits = 32);

// Reads any file the program reads; fails the test when it cannot.
juce::AudioBuffer<float> readAudio (const juce::File& file, double* sampleRate = nullptr);

// The program run in this process, as `veerline ARGS…`.
struct Run
{
    int status = -1;
    std::string out, err;
};
Run veerline (const juce::StringArray& args);

// True when both hold the same channels and samples, bit for bit.
bool bitIdentical (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b);

// Deterministic stereo test material: tones and noise well below full scale.
juce::AudioBuffer<float> music (int numChannels, int numSamples, double sampleRate);

} // namespace test
