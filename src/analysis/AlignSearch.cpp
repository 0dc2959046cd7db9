#include "analysis/AlignSearch.h"

#include "analysis/GroupDelayBound.h"
#include "analysis/SettingSweep.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <thread>

namespace th
{

namespace
{
using Pair = SettingSweep::Pair;
using Setting = AlignSearch::Setting;

double dot (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    double sum = 0.0;
    for (int c = 0; c < a.getNumChannels(); ++c)
    {
        const auto* x = a.getReadPointer (c);
        const auto* y = b.getReadPointer (c);
        double part = 0.0;
        for (int i = 0; i < a.getNumSamples(); ++i)
            part += (double) x[i] * (double) y[i];
        sum += part;
    }
    return sum;
}

double toDb (double ratio) { return 10.0 * std::log10 (std::max (ratio, 1.0e-30)); }

// Per frequency and slope, the best estimated sum after each stage count, with the target's polarity
// kept and inverted. The sweep's products and levels are means over the counted samples.
struct Scored
{
    Pair pair;
    int stages = 0;
    std::array<double, StageSweep::maxStages + 1> kept {}, inverted {};

    double best (bool invert, int maxStage) const
    {
        const auto& s = invert ? inverted : kept;
        return *std::max_element (s.begin(), s.begin() + std::min (maxStage, stages) + 1);
    }
};

std::vector<Scored> score (const std::vector<SettingSweep::Swept>& swept)
{
    std::vector<Scored> scored;
    for (const auto& s : swept)
    {
        auto& r = scored.emplace_back();
        r.pair = s.pair;
        r.stages = s.stages;
        r.kept.fill (-std::numeric_limits<double>::max());
        r.inverted.fill (-std::numeric_limits<double>::max());
        for (size_t k = 0; k <= (size_t) s.stages; ++k)
        {
            // E (R ± T') less E (R), which is the same for all: only these terms change.
            r.kept[k] = s.rms[k] * s.rms[k] + 2.0 * s.product[k];
            r.inverted[k] = s.rms[k] * s.rms[k] - 2.0 * s.product[k];
        }
    }
    return scored;
}

std::vector<Pair> bestPairs (std::vector<Scored> scored, bool invert, int maxStage, size_t count)
{
    std::sort (scored.begin(), scored.end(),
               [&] (const Scored& a, const Scored& b) { return a.best (invert, maxStage) > b.best (invert, maxStage); });
    std::vector<Pair> pairs;
    for (size_t i = 0; i < scored.size() && pairs.size() < count; ++i)
        pairs.push_back (scored[i].pair);
    return pairs;
}

// Σ reference[n] · target[n + m] over channels, for m from -maxLag to maxLag (index m + maxLag):
// block by block, each reference block against the target stretch around it, with the products
// of their spectra summed and transformed back once.
std::vector<double> crossCorrelation (const juce::AudioBuffer<float>& reference, const juce::AudioBuffer<float>& target, int maxLag,
                                      std::atomic<bool>& stop)
{
    const auto order = juce::jmax (8, (int) std::ceil (std::log2 ((double) maxLag * 4.0)));
    const auto size = 1 << order;
    const auto block = size - 2 * maxLag;
    const auto n = reference.getNumSamples();
    const juce::dsp::FFT fft (order);

    std::vector<double> re ((size_t) size / 2 + 1), im ((size_t) size / 2 + 1);
    std::vector<float> a ((size_t) size * 2), b ((size_t) size * 2);
    for (int c = 0; c < reference.getNumChannels() && ! stop; ++c)
    {
        const auto* r = reference.getReadPointer (c);
        const auto* t = target.getReadPointer (c);
        for (int start = 0; start < n && ! stop; start += block)
        {
            std::fill (a.begin(), a.end(), 0.0f);
            std::fill (b.begin(), b.end(), 0.0f);
            const auto length = std::min (block, n - start);
            std::copy (r + start, r + start + length, a.begin() + maxLag);
            for (int j = 0; j < length + 2 * maxLag; ++j)
                if (const auto i = start - maxLag + j; i >= 0 && i < n)
                    b[(size_t) j] = t[i];

            fft.performRealOnlyForwardTransform (a.data(), true);
            fft.performRealOnlyForwardTransform (b.data(), true);
            for (size_t k = 0; k <= (size_t) size / 2; ++k)
            {
                // conj (A) · B
                const double ar = a[2 * k], ai = a[2 * k + 1], br = b[2 * k], bi = b[2 * k + 1];
                re[k] += ar * br + ai * bi;
                im[k] += ar * bi - ai * br;
            }
        }
    }

    std::fill (a.begin(), a.end(), 0.0f);
    for (size_t k = 0; k <= (size_t) size / 2; ++k)
    {
        a[2 * k] = (float) re[k];
        a[2 * k + 1] = (float) im[k];
    }
    fft.performRealOnlyInverseTransform (a.data());

    std::vector<double> lags ((size_t) (2 * maxLag + 1));
    for (int m = -maxLag; m <= maxLag; ++m)
        lags[(size_t) (m + maxLag)] = a[(size_t) ((m + size) % size)];
    return lags;
}

// Σ reference · H (target), with H the Hilbert transform (a quarter turn at every frequency), from
// the cross-correlation: H's kernel is 2 / (π m) at odd m, here windowed to the lags measured, which
// holds it true from a few times sampleRate / maxLag up.
double quadrature (const std::vector<double>& lags, int maxLag)
{
    double sum = 0.0;
    for (int m = 1; m <= maxLag; m += 2)
    {
        const auto window = 0.5 + 0.5 * std::cos (juce::MathConstants<double>::pi * m / (maxLag + 1));
        const auto h = 2.0 / (juce::MathConstants<double>::pi * m) * window;
        // H (t)[n] = Σ h[m] t[n - m]: lag -m carries +h, lag +m carries -h.
        sum += h * (lags[(size_t) (maxLag - m)] - lags[(size_t) (maxLag + m)]);
    }
    return sum;
}
} // namespace

AlignSearch::Result AlignSearch::run (const juce::AudioBuffer<float>& reference, const juce::AudioBuffer<float>& target, double sampleRate,
                                      const Options& options, HeadroomSearch::Plugin& plugin, const HeadroomSearch::ProgressCallback& callback)
{
    jassert (reference.getNumChannels() == target.getNumChannels() && reference.getNumSamples() == target.getNumSamples());
    Result result;
    const auto maxStage = juce::jlimit (0, StageSweep::maxStages, options.maxStage);
    const auto threads = juce::jmax (1, options.threads);
    const auto n = target.getNumSamples();
    const auto channels = target.getNumChannels();

    const auto er = dot (reference, reference), et = dot (target, target), ert = dot (reference, target);
    // Two recordings that cancel completely leave nothing to measure gains against but rounding.
    const auto before = std::max (er + et + 2.0 * ert, 1.0e-9 * (er + et));
    const auto norm = std::sqrt (er * et);
    result.correlationBefore = ert / norm;

    const bool bounded = options.delayBound > 0.0;
    const auto lo = juce::jmax (20.0f, options.lowFreq);
    const auto hi = juce::jmin (20000.0f, juce::jmax (lo, options.highFreq));
    const auto coarse = SettingSweep::grid (lo, hi, bounded ? 4 : 2, bounded ? 9 : 5, plugin);
    const auto excerpts = SettingSweep::loudestStretches (target, sampleRate, &reference);
    juce::int64 excerptLength = 0;
    for (const auto& r : excerpts)
        excerptLength += r.end - r.begin;

    const size_t numRefined = bounded ? 8 : 4, numRefinedInverted = numRefined / 2;
    constexpr size_t numFinalists = 12, numFinalistsInverted = 4, numMeasured = 6;
    const auto batches = [] (size_t pairs) { return (juce::int64) ((pairs + StageSweep::lanes - 1) / StageSweep::lanes); };

    SettingSweep::Progress progress;
    progress.callback = &callback;
    progress.fileLength = n;
    // Counted at their largest; the bar ends at 100 % either way.
    progress.total = (batches (coarse.size()) + batches ((numRefined + numRefinedInverted) * 25)) * excerptLength * channels
        + batches (numFinalists + numFinalistsInverted) * (juce::int64) n * channels + (juce::int64) (numMeasured + 2) * n * channels;

    // The usual fixes, beside the search: one cross-correlation gives the best delay and the best
    // constant rotation.
    const auto maxLag = (int) std::round (maxFixDelaySeconds * sampleRate);
    const auto hilbertLags = juce::nextPowerOfTwo ((int) (0.1 * sampleRate));
    std::vector<double> lags;
    const auto correlate = [&] {
        lags = crossCorrelation (reference, target, hilbertLags, progress.stop);
        progress.done += (juce::int64) 2 * n * channels;
    };
    // Beside the sweep when more than one thread may be used; after it otherwise.
    std::thread fixes;
    if (threads > 1)
        fixes = std::thread (correlate);

    const auto sweep = [&] (const std::vector<StageSweep::Range>& ranges, const std::vector<Pair>& pairs) {
        return score (SettingSweep::run (target, ranges, pairs, sampleRate, maxStage, options.delayBound, threads, plugin, progress, &reference));
    };

    auto swept = sweep (excerpts, coarse);
    std::set<Pair> seen;
    for (const auto& s : swept)
        seen.insert (s.pair);
    auto centres = bestPairs (swept, false, maxStage, numRefined);
    for (const auto& p : bestPairs (swept, true, maxStage, numRefinedInverted))
        centres.push_back (p);
    if (! progress.stop)
        for (auto& s : sweep (excerpts, SettingSweep::around (centres, lo, hi, seen, plugin)))
            swept.push_back (s);

    std::vector<Scored> full;
    if (! progress.stop)
    {
        auto finalists = bestPairs (swept, false, maxStage, numFinalists);
        for (const auto& p : bestPairs (swept, true, maxStage, numFinalistsInverted))
            if (std::find_if (finalists.begin(), finalists.end(), [&] (const Pair& f) { return ! (f < p) && ! (p < f); }) == finalists.end())
                finalists.push_back (p);
        full = sweep ({ { 0, 0, n } }, finalists);
    }
    for (const auto* round : { &swept, &full })
        for (const auto& s : *round)
            result.settingsTried += s.stages + 1;

    // The best few of each polarity by the sweep's estimate, at most two stage counts per frequency
    // and slope, rendered as the plug-in renders them. The chain is linear, so one render gives the
    // target's sum in either polarity.
    struct Candidate
    {
        Setting setting;
        double estimate;
    };
    std::vector<Setting> toMeasure;
    for (const auto invert : { false, true })
    {
        std::vector<Candidate> candidates;
        for (const auto& s : full)
            for (int k = 1; k <= std::min (maxStage, s.stages); ++k)
                candidates.push_back ({ { k, s.pair.freq, s.pair.slope }, invert ? s.inverted[(size_t) k] : s.kept[(size_t) k] });
        std::sort (candidates.begin(), candidates.end(), [] (const Candidate& a, const Candidate& b) { return a.estimate > b.estimate; });

        std::map<Pair, int> perPair;
        size_t taken = 0;
        for (const auto& c : candidates)
        {
            if (taken >= (invert ? numMeasured / 3 : numMeasured - numMeasured / 3))
                break;
            if (perPair[{ c.setting.freq, c.setting.slope }]++ >= 2)
                continue;
            const auto same = [&] (const Setting& s) { return s.stage == c.setting.stage && ! (Pair { s.freq, s.slope } < Pair { c.setting.freq, c.setting.slope }) && ! (Pair { c.setting.freq, c.setting.slope } < Pair { s.freq, s.slope }); };
            if (std::find_if (toMeasure.begin(), toMeasure.end(), same) == toMeasure.end())
                toMeasure.push_back (c.setting);
            ++taken;
        }
    }

    const auto outcome = [&] (const Setting& setting, bool invert, double sumWithTarget, double etRendered) {
        Outcome o { setting, invert };
        const auto sign = invert ? -1.0 : 1.0;
        o.sumGainDb = toDb ((er + etRendered + sign * 2.0 * sumWithTarget) / before);
        const auto renderedNorm = std::sqrt (er * etRendered);
        o.correlation = renderedNorm > 0.0 ? sign * sumWithTarget / renderedNorm : 0.0;
        if (setting.stage > 0)
        {
            const auto delay = GroupDelayBound::peakDelay (SettingSweep::recordFor ({ setting.freq, setting.slope }, sampleRate, plugin),
                                                           setting.stage, sampleRate);
            o.peakDelayMs = 1000.0 * delay.seconds;
            o.peakDelayHz = delay.hz;
        }
        return o;
    };

    result.ranked.push_back (outcome ({ 0, 1000.0f, 0.0f }, false, ert, et)); // stage 0 passes the target unchanged
    result.rankedInverted.push_back (outcome ({ 0, 1000.0f, 0.0f }, true, ert, et));
    juce::AudioBuffer<float> rendered;
    for (const auto& setting : toMeasure)
    {
        if (progress.stop)
            break;
        rendered.makeCopyOf (target);
        plugin.render (rendered, sampleRate, setting);
        const auto product = dot (reference, rendered), energy = dot (rendered, rendered);
        result.ranked.push_back (outcome (setting, false, product, energy));
        result.rankedInverted.push_back (outcome (setting, true, product, energy));
        progress.done += (juce::int64) n * channels;
        progress.report();
    }
    // Down to the target as it is: what sums worse, or less than a hundredth of a dB better, is no
    // alignment.
    for (auto* ranked : { &result.ranked, &result.rankedInverted })
    {
        const auto score = [] (const Outcome& o) { return o.sumGainDb + (o.setting.stage == 0 ? 0.01 : 0.0); };
        std::stable_sort (ranked->begin(), ranked->end(), [&] (const Outcome& a, const Outcome& b) { return score (a) > score (b); });
        ranked->erase (std::find_if (ranked->begin(), ranked->end(), [] (const Outcome& o) { return o.setting.stage == 0; }) + 1, ranked->end());
    }

    if (fixes.joinable())
        fixes.join();
    else if (! progress.stop)
        correlate();
    result.stopped = progress.stop;
    if (result.stopped)
        return result;

    result.inverted = { toDb ((er + et - 2.0 * ert) / before), -result.correlationBefore };

    // Rotating by θ gives cos θ · t + sin θ · H (t), whose product with the reference is largest at
    // θ = atan2 (q, p); the rotated target keeps its energy.
    const auto p = lags[(size_t) hilbertLags], q = quadrature (lags, hilbertLags);
    const auto amount = std::sqrt (p * p + q * q);
    result.rotation.degrees = std::atan2 (q, p) * 180.0 / juce::MathConstants<double>::pi;
    result.rotation.sumGainDb = toDb ((er + et + 2.0 * amount) / before);
    result.rotation.correlation = amount / norm;

    auto bestLag = 0;
    for (int m = -maxLag; m <= maxLag; ++m)
        if (std::abs (lags[(size_t) (hilbertLags + m)]) > std::abs (lags[(size_t) (hilbertLags + bestLag)]))
            bestLag = m;
    const auto shifted = lags[(size_t) (hilbertLags + bestLag)];
    // reference[n] meets target[n + m]: the target is late by m, so the reference waits for it.
    result.delay.samples = -bestLag;
    result.delay.ms = -1000.0 * bestLag / sampleRate;
    result.delay.inverted = shifted < 0.0;
    result.delay.sumGainDb = toDb ((er + et + 2.0 * std::abs (shifted)) / before);
    result.delay.correlation = std::abs (shifted) / norm;

    progress.done = progress.total;
    progress.report();
    return result;
}

} // namespace th
