#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <functional>
#include <vector>

namespace th
{

// Looks for the stage count, frequency and slope whose output has the lowest true peak for its RMS.
// The chain is all-pass, so the RMS stays where it was and every dB of peak saved is headroom
// gained, as long as the chain does not delay much of the file past its end (such settings are
// passed over).
class HeadroomSearch
{
public:
    // Told how far the search has got; returning false stops it.
    using ProgressCallback = std::function<bool (juce::int64 done, juce::int64 total)>;

    struct Options
    {
        int maxStage = 64;
        float lowFreq = 20.0f, highFreq = 20000.0f;
        int threads = 2;

        // Settings whose group delay a listener could hear are passed over: the bound of
        // GroupDelayBound times this. More widens it; 0 switches it off.
        double delayBound = 1.0;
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
        double peakDelayMs = 0.0; // the chain's largest group delay from 40 Hz to 16 kHz, and where
        double peakDelayHz = 0.0;

        double crestDb() const { return truePeakDb - rmsDb; }
    };

    struct Result
    {
        double inputTruePeakDb = 0.0;
        double inputRmsDb = 0.0;
        std::vector<Outcome> ranked; // best first, each measured on the processor's own render
        int settingsTried = 0;       // stage counts run, over every frequency and slope pair
        bool stopped = false;

        // Headroom gained at equal RMS: how much lower the true peak sits above the RMS.
        double gainDb (const Outcome& o) const { return (inputTruePeakDb - inputRmsDb) - o.crestDb(); }
        double gainDb() const { return ranked.empty() ? 0.0 : gainDb (ranked.front()); }
    };

    // What the search needs from the plug-in it searches for. The search is only as true as this:
    // its values and render must be the plug-in's own.
    class Plugin
    {
    public:
        virtual ~Plugin() = default;

        // A frequency or slope as the plug-in prints it, so that the printed setting typed back in
        // is exactly the setting that was measured.
        virtual float roundAsPrinted (float value) const = 0;

        // The frequency and slope the processor holds once a host has set these (through the
        // parameters' normalised ranges).
        virtual void asHeld (float& freq, float& slope) const = 0;

        // Renders the setting in place as the plug-in plays it, from cleared filter state.
        virtual void render (juce::AudioBuffer<float>& audio, double sampleRate, const Setting& setting) = 0;
    };

    static Result run (const juce::AudioBuffer<float>& audio, double sampleRate, const Options& options,
                       Plugin& plugin, const ProgressCallback& progress = {});
};

} // namespace th
