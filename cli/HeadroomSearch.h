#pragma once

#include "FileRenderer.h"

#include <vector>

namespace cli
{

// Looks for the stage count, frequency and slope whose output has the lowest true peak. The chain
// is all-pass, so the RMS stays where it was and every dB of peak saved is headroom gained.
class HeadroomSearch
{
public:
    struct Options
    {
        int maxStage = 64;
        float lowFreq = 20.0f, highFreq = 20000.0f;
        int threads = 2;
    };

    struct Setting
    {
        int stage = 0;
        float freq = 1000.0f;
        float slope = 0.0f;
    };

    struct Outcome
    {
        Setting setting;
        double truePeakDb = 0.0;
    };

    struct Result
    {
        double inputTruePeakDb = 0.0;
        std::vector<Outcome> ranked;   // best first, each measured on the processor's own render
        int settingsTried = 0;         // stage counts times frequency and slope pairs
        bool stopped = false;

        double gainDb() const { return ranked.empty() ? 0.0 : inputTruePeakDb - ranked.front().truePeakDb; }
    };

    static Result run (const juce::AudioBuffer<float>& audio, double sampleRate, const Options& options,
                       const ProgressCallback& progress = {});

    // A frequency or slope as the plug-in prints it, so that the printed setting typed back in is
    // exactly the setting that was measured.
    static float roundAsPrinted (float value);
};

} // namespace cli
