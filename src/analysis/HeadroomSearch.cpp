#include "analysis/HeadroomSearch.h"

#include "analysis/GroupDelayBound.h"
#include "analysis/StageSweep.h"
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
using Setting = HeadroomSearch::Setting;
using ProgressCallback = HeadroomSearch::ProgressCallback;

struct Pair
{
    float freq = 1000.0f, slope = 0.0f;
    bool operator<(const Pair& other) const { return std::tie (freq, slope) < std::tie (other.freq, other.slope); }
};

// Crest factor (peak over RMS) after every stage count for one frequency and slope. Peak alone
// would favour settings that delay part of the signal past the end of the file, where it is cut
// off: quieter, not more headroom.
struct Swept
{
    Pair pair;
    int stages = 0; // the most the search may use: the others are not run
    std::array<double, StageSweep::maxStages + 1> crest {};
    double best (int maxStage) const { return *std::min_element (crest.begin(), crest.begin() + maxStage + 1); }
};

// Shared progress of the parts of a search; the main thread reports it while workers run.
struct Progress
{
    std::atomic<juce::int64> done { 0 };
    std::atomic<bool> stop { false };
    juce::int64 total = 1;
    juce::int64 fileLength = 1;
    const ProgressCallback* callback = nullptr;

    bool report()
    {
        if (callback != nullptr && *callback)
        {
            const auto scaled = (juce::int64) ((double) done.load() / (double) total * (double) fileLength);
            if (! (*callback) (juce::jmin (scaled, fileLength), fileLength))
                stop = true;
        }
        return ! stop;
    }
};

// The one-stage record the processor uses for these values: as the plug-in holds them once a host
// has set them, designed as the chain designs them.
juce::dsp::IIR::Coefficients<float> recordFor (const Pair& pair, double sampleRate, const HeadroomSearch::Plugin& plugin)
{
    auto f = pair.freq, s = pair.slope;
    plugin.asHeld (f, s);

    const auto rate = (float) sampleRate;
    juce::dsp::IIR::Coefficients<float> record;
    record = juce::dsp::IIR::ArrayCoefficients<float>::makeAllPass ((double) rate, AllPassChain::designFrequency (f, rate),
                                                                    AllPassChain::qForSlope (s));
    return record;
}

// What the sweep runs for a pair: its coefficients, and how many stages of them the search may use.
struct Design
{
    StageSweep::Lane lane;
    int stages = 0;
};

std::vector<Design> designsFor (const std::vector<Pair>& pairs, double sampleRate, int maxStage, const HeadroomSearch::Options& options,
                                const HeadroomSearch::Plugin& plugin)
{
    const GroupDelayBound bound (options.delayBound);
    std::vector<Design> designs;
    designs.reserve (pairs.size());
    for (const auto& pair : pairs)
    {
        const auto record = recordFor (pair, sampleRate, plugin);
        designs.push_back ({ { record.coefficients[0], record.coefficients[1] },
                             options.delayBound > 0.0 ? bound.maxStages (record, sampleRate, maxStage) : maxStage });
    }
    return designs;
}

// Runs every pair over the ranges, eight to a pass, on `options.threads` threads.
std::vector<Swept> sweep (const juce::AudioBuffer<float>& audio, double sampleRate, const std::vector<StageSweep::Range>& ranges,
                          const std::vector<Pair>& pairs, int maxStage, const HeadroomSearch::Options& options,
                          const HeadroomSearch::Plugin& plugin, Progress& progress)
{
    constexpr auto L = StageSweep::lanes;
    const auto designs = designsFor (pairs, sampleRate, maxStage, options, plugin);

    // A pass costs as many stages as its deepest pair needs, so pairs that may use as many stages
    // share a pass.
    std::vector<size_t> order (pairs.size());
    std::iota (order.begin(), order.end(), size_t { 0 });
    std::stable_sort (order.begin(), order.end(), [&] (size_t a, size_t b) { return designs[a].stages > designs[b].stages; });

    const auto numBatches = ((int) pairs.size() + L - 1) / L;
    juce::int64 rangeLength = 0;
    for (const auto& r : ranges)
        rangeLength += r.end - r.begin;
    const auto batchWork = rangeLength * audio.getNumChannels();

    // Over the whole file a stage count that loses level is dropped here already; on excerpts the
    // cut at each stretch's end would drop far too many.
    const bool wholeFile = ranges.size() == 1 && ranges[0].begin == 0 && ranges[0].end == audio.getNumSamples();
    const auto keptLevel = std::pow (10.0, -HeadroomSearch::maxLevelLossDb / 20.0);

    std::vector<Swept> result (pairs.size());
    std::atomic<int> nextBatch { 0 };

    const auto work = [&] {
        for (int b = nextBatch++; b < numBatches && ! progress.stop; b = nextBatch++)
        {
            std::array<StageSweep::Lane, L> lanes {};
            int stages = 0;
            for (int l = 0; l < L; ++l)
                if (const auto o = (size_t) (b * L + l); o < pairs.size())
                {
                    lanes[(size_t) l] = designs[order[o]].lane;
                    stages = std::max (stages, designs[order[o]].stages);
                }

            const auto levels = StageSweep::run (audio, ranges, lanes, stages);

            for (size_t l = 0; l < (size_t) L; ++l)
                if (const auto o = (size_t) b * (size_t) L + l; o < pairs.size())
                {
                    const auto i = order[o];
                    result[i].pair = pairs[i];
                    result[i].stages = designs[i].stages;
                    for (size_t k = 0; k <= (size_t) StageSweep::maxStages; ++k)
                    {
                        const auto rms = levels.rms[k][l];
                        const bool keepsLevel = ! wholeFile || rms >= levels.rms[0][l] * keptLevel;
                        result[i].crest[k] = k <= (size_t) designs[i].stages && rms > 0.0 && keepsLevel ? (double) levels.peak[k][l] / rms
                                                                                                        : std::numeric_limits<double>::max();
                    }
                }
            progress.done += batchWork;
        }
    };

    std::vector<std::thread> workers;
    std::atomic<int> running { juce::jmax (1, juce::jmin (options.threads, numBatches)) };
    for (int t = running; --t >= 0;)
        workers.emplace_back ([&] { work(); --running; });

    // This thread only reports, so the bar moves while the workers run.
    while (running > 0)
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (50));
        progress.report();
    }
    for (auto& w : workers)
        w.join();
    progress.report();
    return result;
}

// The stretches where the input peaks highest, each with a little run-up: the output's peaks are
// most likely there, and the coarse rounds only need to rank settings, not measure them.
std::vector<StageSweep::Range> loudestStretches (const juce::AudioBuffer<float>& audio, double sampleRate)
{
    const auto n = audio.getNumSamples();
    if (n <= (int) (20.0 * sampleRate))
        return { { 0, 0, n } };

    const auto window = (int) (0.25 * sampleRate);
    const auto runUp = (int) (0.25 * sampleRate);
    const auto numWindows = (n + window - 1) / window;

    std::vector<std::pair<float, int>> peaks ((size_t) numWindows);
    for (int w = 0; w < numWindows; ++w)
    {
        const auto begin = w * window;
        const auto length = juce::jmin (window, n - begin);
        float peak = 0.0f;
        for (int c = 0; c < audio.getNumChannels(); ++c)
            peak = std::max (peak, audio.getMagnitude (c, begin, length));
        peaks[(size_t) w] = { peak, w };
    }

    constexpr size_t numPicked = 40;
    std::partial_sort (peaks.begin(), peaks.begin() + (long) std::min (numPicked, peaks.size()), peaks.end(),
                       [] (const auto& a, const auto& b) { return a.first > b.first; });
    peaks.resize (std::min (numPicked, peaks.size()));
    std::sort (peaks.begin(), peaks.end(), [] (const auto& a, const auto& b) { return a.second < b.second; });

    std::vector<StageSweep::Range> ranges;
    for (const auto& [peak, w] : peaks)
    {
        const StageSweep::Range r { juce::jmax (0, w * window - runUp), w * window, juce::jmin (n, (w + 1) * window) };
        if (! ranges.empty() && r.begin <= ranges.back().end)
            ranges.back().end = r.end;
        else
            ranges.push_back (r);
    }
    return ranges;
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
    const auto roundAsPrinted = [&plugin] (float value) { return plugin.roundAsPrinted (value); };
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
    std::vector<Pair> coarse;
    const auto lo = juce::jmax (20.0f, options.lowFreq);
    const auto hi = juce::jmin (20000.0f, juce::jmax (lo, options.highFreq));
    const auto numFreqs = juce::jmax (2, (int) std::ceil (std::log2 (hi / lo) * (bounded ? 4.0 : 2.0)) + 1);
    const auto numSlopes = bounded ? 9 : 5;
    for (int i = 0; i < numFreqs; ++i)
    {
        const auto f = roundAsPrinted (lo * std::pow (hi / lo, (float) i / (float) (numFreqs - 1)));
        for (int j = 0; j < numSlopes; ++j)
            coarse.push_back ({ juce::jlimit (lo, hi, f), (float) j / (float) (numSlopes - 1) });
    }

    const auto excerpts = loudestStretches (audio, sampleRate);
    juce::int64 excerptLength = 0;
    for (const auto& r : excerpts)
        excerptLength += r.end - r.begin;

    const size_t numRefined = bounded ? 8 : 4;
    constexpr size_t numFinalists = 16, numMeasured = 6;
    const auto batches = [] (size_t pairs) { return (juce::int64) ((pairs + StageSweep::lanes - 1) / StageSweep::lanes); };

    Progress progress;
    progress.callback = &callback;
    progress.fileLength = n;
    // Refinement and final renders counted at their largest; the bar ends at 100 % either way.
    progress.total = (batches (coarse.size()) + batches (numRefined * 25)) * excerptLength * channels
        + batches (numFinalists) * (juce::int64) n * channels
        + (juce::int64) numMeasured * n * channels * 2;

    auto swept = sweep (audio, sampleRate, excerpts, coarse, maxStage, sweepOptions, plugin, progress);

    // Fine: around the best few, in eighth-octave and 0.06 steps.
    std::set<Pair> seen;
    for (const auto& s : swept)
        seen.insert (s.pair);
    std::vector<Pair> fine;
    for (const auto& centre : bestPairs (swept, maxStage, numRefined))
        for (int j = -2; j <= 2; ++j)
            for (const auto ds : { -0.12f, -0.06f, 0.0f, 0.06f, 0.12f })
            {
                const Pair p { juce::jlimit (lo, hi, roundAsPrinted (centre.freq * std::pow (2.0f, (float) j / 8.0f))),
                               roundAsPrinted (juce::jlimit (0.0f, 1.0f, centre.slope + ds)) };
                if (seen.insert (p).second)
                    fine.push_back (p);
            }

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
        const auto delay = GroupDelayBound::peakDelay (recordFor ({ candidate.setting.freq, candidate.setting.slope }, sampleRate, plugin),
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
