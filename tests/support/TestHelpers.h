#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <complex>
#include <cstdint>
#include <cstring>
#include <vector>

namespace test
{

// Sets a parameter to a plain (not normalised) value as a host would.
void setParameter (juce::AudioProcessor& processor, const juce::String& id, float plainValue);
float getParameter (juce::AudioProcessor& processor, const juce::String& id);

std::vector<float> sine (double frequency, double sampleRate, int numSamples, float amplitude = 1.0f);

// Complex amplitude of `frequency` in the signal (a single-bin DFT over whole periods from `start`).
std::complex<double> toneAt (const std::vector<float>& signal, double frequency, double sampleRate, int start, int length);

// Runs a whole signal through the processor in blocks, the same signal on both channels; returns
// the left channel.
std::vector<float> runThrough (juce::AudioProcessor& processor, const std::vector<float>& input, int blockSize);

double wrapToPi (double radians);

// The float's bits, to compare results exactly (libstdc++ 10, which the release links, has no std::bit_cast).
inline uint32_t bitsOf (float x)
{
    uint32_t bits;
    std::memcpy (&bits, &x, sizeof bits);
    return bits;
}

// Sets an environment variable of this process (settings files of the code under test are
// pointed at throw-away folders this way).
void setEnvironmentVariable (const char* name, const juce::String& value);

} // namespace test
