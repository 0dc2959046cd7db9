/*
 * Measures many pairs of frequency and slope on audio, and chooses pairs and stretches worth
 * measuring. grid and loudestStretches can supply a coarse round, and around refines the centres
 * it is given. In run, each pair becomes filter coefficients and a stage limit, worker threads
 * take batches of pairs through StageSweep::run, and the results come back in the order of the
 * pairs. Meanwhile the calling thread reports through Progress, whose atomic count and stop flag
 * link it to the workers.
 */
#include "analysis/SettingSweep.h"

#include "analysis/GroupDelayBound.h"
#include "dsp/AllPassChain.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <numeric>
#include <thread>

namespace th
{

bool SettingSweep::Progress::report()
{
    if (callback != nullptr && *callback)
    {
        // Work done is scaled to file samples: 300 of a total of 1200 with a file of 480000
        // samples reports 120000. The limit holds the report at the file's length if done passes
        // total.
        const auto scaled = (juce::int64) ((double) done.load() / (double) total * (double) fileLength);
        if (! (*callback) (juce::jmin (scaled, fileLength), fileLength))
            stop = true;
    }
    // A refusal stays in force, as nothing here clears stop; workers test it before each batch.
    return ! stop;
}

juce::dsp::IIR::Coefficients<float> SettingSweep::recordFor (const Pair& pair, double sampleRate, const HeadroomSearch::Plugin& plugin)
{
    auto f = pair.freq, s = pair.slope;
    plugin.asHeld (f, s);

    const auto rate = (float) sampleRate;
    juce::dsp::IIR::Coefficients<float> record;
    record = juce::dsp::IIR::ArrayCoefficients<float>::makeAllPass ((double) rate, AllPassChain::designFrequency (f, rate),
                                                                    AllPassChain::qForSlope (s));
    return record;
}

std::vector<SettingSweep::Swept> SettingSweep::run (const juce::AudioBuffer<float>& audio, const std::vector<StageSweep::Range>& ranges,
                                                    const std::vector<Pair>& pairs, double sampleRate, int maxStage, double delayBound,
                                                    int threads, const HeadroomSearch::Plugin& plugin, Progress& progress,
                                                    const juce::AudioBuffer<float>* reference)
{
    constexpr auto L = StageSweep::lanes;

    // What the sweep runs for a pair: its coefficients, and how many stages of them the search may use.
    struct Design
    {
        StageSweep::Lane lane;
        int stages = 0;
    };
    const GroupDelayBound bound (delayBound);
    std::vector<Design> designs;
    designs.reserve (pairs.size());
    for (const auto& pair : pairs)
    {
        const auto record = recordFor (pair, sampleRate, plugin);
        designs.push_back ({ { record.coefficients[0], record.coefficients[1] },
                             delayBound > 0.0 ? bound.maxStages (record, sampleRate, maxStage) : maxStage });
    }

    // A pass costs as many stages as its deepest pair needs, so pairs that may use as many stages
    // share a pass.
    std::vector<size_t> order (pairs.size());
    std::iota (order.begin(), order.end(), size_t { 0 });
    std::stable_sort (order.begin(), order.end(), [&] (size_t a, size_t b) { return designs[a].stages > designs[b].stages; });

    // Rounded up: 20 pairs in eights make 3 batches, the last with 4 lanes in use.
    const auto numBatches = ((int) pairs.size() + L - 1) / L;
    juce::int64 rangeLength = 0;
    for (const auto& r : ranges)
        rangeLength += r.end - r.begin;
    // Run-ups count as work too, so progress.total has to be in the same unit: samples times
    // channels.
    const auto batchWork = rangeLength * audio.getNumChannels();

    std::vector<Swept> result (pairs.size());
    std::atomic<int> nextBatch { 0 };

    const auto work = [&] {
        // The atomic increment hands each batch to one worker, and order holds each index once, so
        // no two workers write the same result entry. After a stop, batches never begun leave
        // their entries at the defaults.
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

            const auto levels = StageSweep::run (audio, ranges, lanes, stages, reference);

            for (size_t l = 0; l < (size_t) L; ++l)
                if (const auto o = (size_t) b * (size_t) L + l; o < pairs.size())
                {
                    auto& swept = result[order[o]];
                    swept.pair = pairs[order[o]];
                    swept.stages = designs[order[o]].stages;
                    // The batch ran as deep as its deepest pair; counts past this pair's own limit
                    // are not copied.
                    for (size_t k = 0; k <= (size_t) swept.stages; ++k)
                    {
                        swept.peak[k] = levels.peak[k][l];
                        swept.rms[k] = levels.rms[k][l];
                        swept.product[k] = levels.product[k][l];
                    }
                }
            progress.done += batchWork;
        }
    };

    std::vector<std::thread> workers;
    // The counter starts at the full number, so it reaches zero only after every worker has
    // finished. With no pairs, one worker still starts and finds nothing to do.
    std::atomic<int> running { juce::jmax (1, juce::jmin (threads, numBatches)) };
    for (int t = running; --t >= 0;)
        workers.emplace_back ([&] { work(); --running; });

    // This thread only reports, so the bar moves while the workers run.
    while (running > 0)
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (50));
        progress.report();
    }
    // The workers refer to locals of this function, so they must end before it returns.
    for (auto& w : workers)
        w.join();
    progress.report();
    return result;
}

std::vector<StageSweep::Range> SettingSweep::loudestStretches (const juce::AudioBuffer<float>& audio, double sampleRate,
                                                               const juce::AudioBuffer<float>* reference)
{
    const auto n = audio.getNumSamples();
    if (n <= (int) (20.0 * sampleRate))
        return { { 0, 0, n } };

    const auto window = (int) (0.25 * sampleRate);
    const auto runUp = (int) (0.25 * sampleRate);
    const auto numWindows = (n + window - 1) / window;

    const auto peakOf = [] (const juce::AudioBuffer<float>& a, int begin, int length) {
        float peak = 0.0f;
        for (int c = 0; c < a.getNumChannels(); ++c)
            peak = std::max (peak, a.getMagnitude (c, begin, length));
        return peak;
    };
    std::vector<std::pair<float, int>> peaks ((size_t) numWindows);
    for (int w = 0; w < numWindows; ++w)
    {
        const auto begin = w * window;
        const auto length = juce::jmin (window, n - begin);
        const auto peak = peakOf (audio, begin, length);
        // With a reference, a window is only as loud as the quieter of the two, so a peak in one
        // alone does not win.
        peaks[(size_t) w] = { reference != nullptr ? std::min (peak, peakOf (*reference, begin, length)) : peak, w };
    }

    // At most 40 quarter-second windows, 10 seconds, are picked; then they go back into time
    // order, which the merging below relies on.
    constexpr size_t numPicked = 40;
    std::partial_sort (peaks.begin(), peaks.begin() + (long) std::min (numPicked, peaks.size()), peaks.end(),
                       [] (const auto& a, const auto& b) { return a.first > b.first; });
    peaks.resize (std::min (numPicked, peaks.size()));
    std::sort (peaks.begin(), peaks.end(), [] (const auto& a, const auto& b) { return a.second < b.second; });

    std::vector<StageSweep::Range> ranges;
    for (const auto& [peak, w] : peaks)
    {
        const StageSweep::Range r { juce::jmax (0, w * window - runUp), w * window, juce::jmin (n, (w + 1) * window) };
        // At 48 kHz, window 10 spans 120000 to 132000. Window 12 starts its run-up at 132000 and
        // so joins it, window 11 then being counted too; window 13 starts its run-up at 144000 and
        // gets its own range.
        if (! ranges.empty() && r.begin <= ranges.back().end)
            ranges.back().end = r.end;
        else
            ranges.push_back (r);
    }
    return ranges;
}

std::vector<SettingSweep::Pair> SettingSweep::grid (float low, float high, int stepsPerOctave, int numSlopes, const HeadroomSearch::Plugin& plugin)
{
    std::vector<Pair> pairs;
    // From 100 to 800 Hz at 4 steps per octave: 3 * 4 + 1 = 13 frequencies. Two at least, as the
    // spacing divides by numFreqs - 1; numSlopes must likewise be at least 2.
    const auto numFreqs = juce::jmax (2, (int) std::ceil (std::log2 (high / low) * (float) stepsPerOctave) + 1);
    for (int i = 0; i < numFreqs; ++i)
    {
        const auto f = plugin.roundAsPrinted (low * std::pow (high / low, (float) i / (float) (numFreqs - 1)));
        for (int j = 0; j < numSlopes; ++j)
            pairs.push_back ({ juce::jlimit (low, high, f), plugin.roundAsPrinted ((float) j / (float) (numSlopes - 1)) });
    }
    return pairs;
}

std::vector<SettingSweep::Pair> SettingSweep::around (const std::vector<Pair>& centres, float low, float high, std::set<Pair>& seen,
                                                      const HeadroomSearch::Plugin& plugin)
{
    std::vector<Pair> pairs;
    for (const auto& centre : centres)
        for (int j = -2; j <= 2; ++j)
            for (const auto ds : { -0.12f, -0.06f, 0.0f, 0.06f, 0.12f })
            {
                // A centre at 1000 Hz gives about 841, 917, 1000, 1091 and 1189 Hz before
                // rounding. At slope 0 the two negative steps are limited to 0 as well, and seen
                // drops such repeats.
                const Pair p { juce::jlimit (low, high, plugin.roundAsPrinted (centre.freq * std::pow (2.0f, (float) j / 8.0f))),
                               plugin.roundAsPrinted (juce::jlimit (0.0f, 1.0f, centre.slope + ds)) };
                if (seen.insert (p).second)
                    pairs.push_back (p);
            }
    return pairs;
}

} // namespace th
