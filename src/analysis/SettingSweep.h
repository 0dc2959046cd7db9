#pragma once

#include "analysis/HeadroomSearch.h"
#include "analysis/StageSweep.h"

#include <juce_dsp/juce_dsp.h>

#include <atomic>
#include <set>
#include <tuple>

namespace th
{

// What the searches share: pairs of frequency and slope run through every stage count at once over
// stretches of a file, eight to a pass, on several threads, with progress reported as they go.
class SettingSweep
{
public:
    struct Pair
    {
        float freq = 1000.0f, slope = 0.0f;
        bool operator<(const Pair& other) const { return std::tie (freq, slope) < std::tie (other.freq, other.slope); }
    };

    // What one pair gave after each stage count, up to the most stages the search may use with it
    // (the others are not run).
    struct Swept
    {
        Pair pair;
        int stages = 0;
        std::array<float, StageSweep::maxStages + 1> peak {};
        std::array<double, StageSweep::maxStages + 1> rms {}, product {};
    };

    // Shared progress of the parts of a search; the main thread reports it while workers run.
    struct Progress
    {
        std::atomic<juce::int64> done { 0 };
        std::atomic<bool> stop { false };
        juce::int64 total = 1;
        juce::int64 fileLength = 1;
        const HeadroomSearch::ProgressCallback* callback = nullptr;

        bool report();
    };

    // The one-stage record the processor uses for these values: as the plug-in holds them once a
    // host has set them, designed as the chain designs them.
    static juce::dsp::IIR::Coefficients<float> recordFor (const Pair& pair, double sampleRate, const HeadroomSearch::Plugin& plugin);

    // Runs every pair over the ranges. With a reference, each output's product with it is counted
    // instead of its peak. Stage counts whose group delay exceeds `delayBound` (see
    // GroupDelayBound; 0: none do) are not run.
    static std::vector<Swept> run (const juce::AudioBuffer<float>& audio, const std::vector<StageSweep::Range>& ranges,
                                   const std::vector<Pair>& pairs, double sampleRate, int maxStage, double delayBound, int threads,
                                   const HeadroomSearch::Plugin& plugin, Progress& progress,
                                   const juce::AudioBuffer<float>* reference = nullptr);

    // The stretches where the audio peaks highest (with a reference: where both do), each with a
    // little run-up, for the coarse rounds, which only rank settings. Files up to 20 s are taken whole.
    static std::vector<StageSweep::Range> loudestStretches (const juce::AudioBuffer<float>& audio, double sampleRate,
                                                            const juce::AudioBuffer<float>* reference = nullptr);

    // The grid of the first round: frequencies evenly spaced in octaves from low to high, each with
    // evenly spaced slopes, as the plug-in prints them.
    static std::vector<Pair> grid (float low, float high, int stepsPerOctave, int numSlopes, const HeadroomSearch::Plugin& plugin);

    // Around each centre, in eighth octaves and 0.06 slope steps, without the pairs in `seen`
    // (which gains the new ones).
    static std::vector<Pair> around (const std::vector<Pair>& centres, float low, float high, std::set<Pair>& seen,
                                     const HeadroomSearch::Plugin& plugin);
};

} // namespace th
