#include "analysis/HeadroomSearch.h"

#include "analysis/GroupDelayBound.h"
#include "analysis/SettingSweep.h"
#include "analysis/TruePeakMeter.h"
#include "dsp/AllPassChain.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <map>
#include <numeric>
#include <set>
#include <thread>
#include <tuple>

namespace th
{

namespace
{
using Pair = SettingSweep::Pair;

// Crest factor (peak over RMS) after every stage count for one frequency and slope. Peak alone
// would favour settings that delay part of the signal past the end of the file, where it is cut
// off: quieter, not more headroom.
struct Swept
{
    Pair pair;
    int stages = 0;
    std::array<double, StageSweep::maxStages + 1> crest {};
    double best (int maxStage) const { return *std::min_element (crest.begin(), crest.begin() + maxStage + 1); }
};

std::vector<Swept> sweep (const juce::AudioBuffer<float>& audio, double sampleRate, const std::vector<StageSweep::Range>& ranges,
                          const std::vector<Pair>& pairs, int maxStage, const HeadroomSearch::Options& options,
                          const HeadroomSearch::Plugin& plugin, SettingSweep::Progress& progress)
{
    // Over the whole file a stage count that loses level is dropped here already; on excerpts the
    // cut at each stretch's end would drop far too many.
    const bool wholeFile = ranges.size() == 1 && ranges[0].begin == 0 && ranges[0].end == audio.getNumSamples();
    const auto keptLevel = std::pow (10.0, -HeadroomSearch::maxLevelLossDb / 20.0);

    std::vector<Swept> result;
    for (const auto& s : SettingSweep::run (audio, ranges, pairs, sampleRate, maxStage, options.delayBound, options.threads, plugin, progress))
    {
        auto& r = result.emplace_back();
        r.pair = s.pair;
        r.stages = s.stages;
        for (size_t k = 0; k <= (size_t) StageSweep::maxStages; ++k)
        {
            const auto rms = s.rms[k];
            const bool keepsLevel = ! wholeFile || rms >= s.rms[0] * keptLevel;
            r.crest[k] = k <= (size_t) s.stages && rms > 0.0 && keepsLevel ? (double) s.peak[k] / rms : std::numeric_limits<double>::max();
        }
    }
    return result;
}

std::vector<Pair> bestPairs (std::vector<Swept> swept, int maxStage, size_t count)
{
    std::sort (swept.begin(), swept.end(), [maxStage] (const Swept& a, const Swept& b) { return a.best (maxStage) < b.best (maxStage); });
    std::vector<Pair> pairs;
    for (size_t i = 0; i < swept.size() && pairs.size() < count; ++i)
        pairs.push_back (swept[i].pair);
    return pairs;
}

double rmsOf (const juce::AudioBuffer<float>& audio)
{
    double sum = 0.0;
    for (int c = 0; c < audio.getNumChannels(); ++c)
        for (int i = 0; i < audio.getNumSamples(); ++i)
            sum += (double) audio.getSample (c, i) * (double) audio.getSample (c, i);
    return std::sqrt (sum / ((double) audio.getNumSamples() * audio.getNumChannels()));
}

float truePeakOf (const juce::AudioBuffer<float>& audio)
{
    // Channels on threads of their own: the meter costs more than the render.
    std::vector<float> peaks ((size_t) audio.getNumChannels());
    std::vector<std::thread> threads;
    for (int c = 0; c < audio.getNumChannels(); ++c)
        threads.emplace_back ([&, c] { peaks[(size_t) c] = TruePeakMeter().measure (audio.getReadPointer (c), audio.getNumSamples()); });
    for (auto& t : threads)
        t.join();
    return *std::max_element (peaks.begin(), peaks.end());
}

double toDb (float gain) { return gain > 0.0f ? 20.0 * std::log10 ((double) gain) : -std::numeric_limits<double>::infinity(); }
} // namespace

HeadroomSearch::Result HeadroomSearch::run (const juce::AudioBuffer<float>& audio, double sampleRate, const Options& options,
                                            Plugin& plugin, const ProgressCallback& callback)
{
    Result result;
    const auto maxStage = juce::jlimit (0, StageSweep::maxStages, options.maxStage);
    auto sweepOptions = options;
    sweepOptions.threads = juce::jmax (1, options.threads);
    const auto n = audio.getNumSamples();
    const auto channels = audio.getNumChannels();

    // Coarse: half-octave frequencies and five slopes, on the loudest stretches. Under the delay
    // bound a setting has only a few stages to work with, so where it sits matters more, and a pass
    // of a few stages costs little: quarter octaves, nine slopes, and twice the refined centres.
    const bool bounded = options.delayBound > 0.0;
    const auto lo = juce::jmax (20.0f, options.lowFreq);
    const auto hi = juce::jmin (20000.0f, juce::jmax (lo, options.highFreq));
    const auto coarse = SettingSweep::grid (lo, hi, bounded ? 4 : 2, bounded ? 9 : 5, plugin);

    const auto excerpts = SettingSweep::loudestStretches (audio, sampleRate);
    juce::int64 excerptLength = 0;
    for (const auto& r : excerpts)
        excerptLength += r.end - r.begin;

    const size_t numRefined = bounded ? 8 : 4;
    constexpr size_t numFinalists = 16, numMeasured = 6;
    const auto batches = [] (size_t pairs) { return (juce::int64) ((pairs + StageSweep::lanes - 1) / StageSweep::lanes); };

    SettingSweep::Progress progress;
    progress.callback = &callback;
    progress.fileLength = n;
    // Refinement and final renders counted at their largest; the bar ends at 100 % either way.
    progress.total = (batches (coarse.size()) + batches (numRefined * 25)) * excerptLength * channels
        + batches (numFinalists) * (juce::int64) n * channels
        + (juce::int64) numMeasured * n * channels * 2;

    auto swept = sweep (audio, sampleRate, excerpts, coarse, maxStage, sweepOptions, plugin, progress);

    // Fine: around the best few.
    std::set<Pair> seen;
    for (const auto& s : swept)
        seen.insert (s.pair);
    const auto fine = SettingSweep::around (bestPairs (swept, maxStage, numRefined), lo, hi, seen, plugin);

    if (! progress.stop)
        for (auto& s : sweep (audio, sampleRate, excerpts, fine, maxStage, sweepOptions, plugin, progress))
            swept.push_back (s);

    // The finalists over the whole file, every stage count at once.
    std::vector<Swept> full;
    if (! progress.stop)
        full = sweep (audio, sampleRate, { { 0, 0, n } }, bestPairs (swept, maxStage, numFinalists), maxStage, sweepOptions, plugin, progress);

    for (const auto* round : { &swept, &full })
        for (const auto& s : *round)
            result.settingsTried += s.stages + 1;

    struct Scored
    {
        Setting setting;
        double crest;
    };
    std::vector<Scored> scored;
    for (const auto& s : full)
        for (int k = 1; k <= maxStage; ++k)
            scored.push_back ({ { k, s.pair.freq, s.pair.slope }, s.crest[(size_t) k] });
    std::sort (scored.begin(), scored.end(), [] (const Scored& a, const Scored& b) { return a.crest < b.crest; });

    // The best few by sample-peak crest, at most two stage counts per frequency and slope, measured
    // as the plug-in renders them and ranked by true peak over RMS.
    result.inputTruePeakDb = toDb (truePeakOf (audio));
    result.inputRmsDb = toDb ((float) rmsOf (audio));
    result.ranked.push_back ({ { 0, 1000.0f, 0.0f }, result.inputTruePeakDb, result.inputRmsDb }); // stage 0 passes the input unchanged

    std::map<Pair, int> perPair;
    size_t measured = 0;
    juce::AudioBuffer<float> rendered;
    for (const auto& candidate : scored)
    {
        if (progress.stop || ++measured > numMeasured + 4 || result.ranked.size() > numMeasured
            || ! (candidate.crest < std::numeric_limits<double>::max()))
            break;
        auto& count = perPair[{ candidate.setting.freq, candidate.setting.slope }];
        if (count >= 2)
            continue;
        ++count;

        rendered.makeCopyOf (audio);
        plugin.render (rendered, sampleRate, candidate.setting);

        // Settings that lose level to the cut-off end of the file are no use, however low their peak.
        Outcome outcome { candidate.setting, toDb (truePeakOf (rendered)), toDb ((float) rmsOf (rendered)) };
        const auto delay = GroupDelayBound::peakDelay (SettingSweep::recordFor ({ candidate.setting.freq, candidate.setting.slope }, sampleRate, plugin),
                                                       candidate.setting.stage, sampleRate);
        outcome.peakDelayMs = 1000.0 * delay.seconds;
        outcome.peakDelayHz = delay.hz;
        if (outcome.rmsDb > result.inputRmsDb - maxLevelLossDb)
            result.ranked.push_back (outcome);

        progress.done += (juce::int64) n * channels * 2;
        progress.report();
    }

    std::stable_sort (result.ranked.begin(), result.ranked.end(),
                      [] (const Outcome& a, const Outcome& b) { return a.crestDb() < b.crestDb(); });
    result.stopped = progress.stop;
    if (! progress.stop)
    {
        progress.done = progress.total;
        progress.report();
    }
    return result;
}

} // namespace th
