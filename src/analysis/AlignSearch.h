#pragma once

#include "analysis/HeadroomSearch.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

namespace th
{

// Looks for the stage count, frequency and slope that make a target sum best with a reference: two
// recordings of one source, or two sources sharing the low end, which partly cancel when mixed. The
// chain keeps the target's energy, so the sum gains exactly as much as the two correlate more; the
// measure is the energy of reference + processed target against reference + target, over the whole
// band, where each frequency counts as much as both signals carry there.
class AlignSearch
{
public:
    using Setting = HeadroomSearch::Setting;
    using Options = HeadroomSearch::Options;

    struct Outcome
    {
        Setting setting;
        bool inverted = false;    // the target's polarity inverted before the chain
        double sumGainDb = 0.0;   // energy of the sum against that of the untouched pair
        double correlation = 0.0; // normalised, of reference and processed target
        double peakDelayMs = 0.0; // the chain's largest group delay from 40 Hz to 16 kHz, and where
        double peakDelayHz = 0.0;
    };

    // What the usual fixes give on the same pair.
    struct Fix
    {
        double sumGainDb = 0.0;
        double correlation = 0.0;
    };
    struct Rotation : Fix
    {
        double degrees = 0.0; // of the target, a constant phase turn at every frequency
    };
    struct Delay : Fix
    {
        int samples = 0; // > 0: the target delayed; < 0: the reference
        bool inverted = false;
        double ms = 0.0;
    };

    // Searches delays up to this far either way.
    static constexpr double maxFixDelaySeconds = 0.010;

    struct Result
    {
        double correlationBefore = 0.0;
        std::vector<Outcome> ranked;         // polarity kept, best first; stage 0 is the target as it is
        std::vector<Outcome> rankedInverted; // the same with the target's polarity inverted first
        Fix inverted;
        Rotation rotation;
        Delay delay;
        int settingsTried = 0;
        bool stopped = false;

        const Outcome& best() const { return ranked.front(); }
        // Only when inverting first sums better than the best setting with the polarity kept.
        const Outcome* bestInverted() const
        {
            return ! rankedInverted.empty() && rankedInverted.front().sumGainDb > best().sumGainDb ? &rankedInverted.front() : nullptr;
        }
    };

    // Both have the same channels and length (the caller chooses what to compare), and neither is
    // silent. `plugin` renders the target.
    static Result run (const juce::AudioBuffer<float>& reference, const juce::AudioBuffer<float>& target, double sampleRate,
                       const Options& options, HeadroomSearch::Plugin& plugin, const HeadroomSearch::ProgressCallback& progress = {});
};

} // namespace th
