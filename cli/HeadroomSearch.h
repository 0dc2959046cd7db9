#pragma once

#include "FileRenderer.h"

#include <vector>

namespace cli
{

// Looks for the stage count, frequency and slope whose output has the lowest true peak for its RMS.
// The chain is all-pass, so the RMS stays where it was and every dB of peak saved is headroom
// gained, as long as the chain does not delay much of the file past its end (such settings are
// passed over).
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

    // The most RMS a suggested setting may lose (to the end of the file cutting off what the chain
    // has delayed), in dB.
    static constexpr double maxLevelLossDb = 0.1;

    struct Outcome
    {
        Setting setting;
        double truePeakDb = 0.0;
        double rmsDb = 0.0;

        double crestDb() const { return truePeakDb - rmsDb; }
    };

    struct Result
    {
        double inputTruePeakDb = 0.0;
        double inputRmsDb = 0.0;
        std::vector<Outcome> ranked; // best first, each measured on the processor's own render
        int settingsTried = 0;       // stage counts times frequency and slope pairs
        bool stopped = false;

        // Headroom gained at equal RMS: how much lower the true peak sits above the RMS.
        double gainDb (const Outcome& o) const { return (inputTruePeakDb - inputRmsDb) - o.crestDb(); }
        double gainDb() const { return ranked.empty() ? 0.0 : gainDb (ranked.front()); }
    };

    static Result run (const juce::AudioBuffer<float>& audio, double sampleRate, const Options& options,
                       const ProgressCallback& progress = {});

    // A frequency or slope as the plug-in prints it, so that the printed setting typed back in is
    // exactly the setting that was measured.
    static float roundAsPrinted (float value);
};

} // namespace cli
