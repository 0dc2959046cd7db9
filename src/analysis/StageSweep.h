#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <vector>

namespace th
{

// One pass of the 64-stage all-pass cascade that yields the sample peak after every stage count at
// once, with its RMS: stage k's output is the chain's output with k stages. Eight coefficient sets run side by
// side in SIMD lanes. Given a reference, it yields each output's product with the reference instead of its
// peak: how well the output would sum with it.
class StageSweep
{
public:
    static constexpr int lanes = 8;
    static constexpr int maxStages = 64;

    struct Lane
    {
        float b0 = 1.0f, b1 = 0.0f; // the all-pass record's b0 and b1 (b2 = 1, a1 = b1, a2 = b0)
    };

    // Stretches of the input run from cleared state: [begin, end), with peaks counted from `counted`
    // on (the samples before let the filters settle).
    struct Range
    {
        int begin = 0, counted = 0, end = 0;
    };

    // Per stage count and lane, over the channels and counted samples.
    struct Levels
    {
        std::array<std::array<float, lanes>, maxStages + 1> peak {}; // largest magnitude
        std::array<std::array<double, lanes>, maxStages + 1> rms {};
        std::array<std::array<double, lanes>, maxStages + 1> product {}; // mean of reference × output
    };

    // `reference`, when given, has the audio's channels and at least its length.
    static Levels run (const juce::AudioBuffer<float>& audio, const std::vector<Range>& ranges,
                       const std::array<Lane, lanes>& coefficients, int numStages,
                       const juce::AudioBuffer<float>* reference = nullptr);
};

} // namespace th
