// Worst-case block time of processBlock with the analysis path fed (editor open) beside closed, and of
// each analysis producer on its own. Every block is timed by itself, so the mean, median, 99th
// percentile and maximum per block come from the same run. The spectrum runs at the display's order.
#include "plugin/ThisPluginAudioProcessor.h"
#include "support/TestHelpers.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <numeric>
#include <random>
#include <vector>

namespace
{

constexpr double sampleRate = 48000.0;
constexpr int displayOrder = 13;

// Long enough that every block sees new samples and that 64 spectra complete per round.
constexpr int samplesPerRound = 64 << displayOrder;

juce::AudioBuffer<float> makeNoise (int numSamples)
{
    juce::AudioBuffer<float> noise (2, numSamples);
    std::mt19937 rng (7);
    std::uniform_real_distribution<float> dist (-0.5f, 0.5f);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < numSamples; ++i)
            noise.setSample (c, i, dist (rng));
    return noise;
}

const juce::AudioBuffer<float>& noiseInput()
{
    static const auto noise = makeNoise (samplesPerRound);
    return noise;
}

// Runs processOne over consecutive blocks of the noise, one round untimed, then times each block of
// the rounds that the benchmark's iterations ask for.
void timeBlocks (benchmark::State& state, const std::function<void (juce::AudioBuffer<float>&)>& processOne)
{
    const auto blockSize = (int) state.range (0);
    const auto& input = noiseInput();
    const auto blocksPerRound = samplesPerRound / blockSize;
    juce::AudioBuffer<float> buffer (2, blockSize);
    std::vector<double> micros;
    micros.reserve ((size_t) blocksPerRound * (size_t) state.max_iterations);

    const auto runRound = [&] (bool timed) {
        for (int b = 0; b < blocksPerRound; ++b)
        {
            for (int c = 0; c < 2; ++c)
                buffer.copyFrom (c, 0, input, c, b * blockSize, blockSize);

            const auto start = std::chrono::steady_clock::now();
            processOne (buffer);
            const auto end = std::chrono::steady_clock::now();
            benchmark::DoNotOptimize (buffer.getReadPointer (0));
            if (timed)
                micros.push_back (std::chrono::duration<double, std::micro> (end - start).count());
        }
    };

    runRound (false);
    for (auto _ : state)
    {
        const auto before = micros.size();
        runRound (true);
        state.SetIterationTime (std::accumulate (micros.begin() + (std::ptrdiff_t) before, micros.end(), 0.0) * 1.0e-6);
    }

    std::sort (micros.begin(), micros.end());
    const auto at = [&] (double fraction) { return micros[std::min (micros.size() - 1, (size_t) (fraction * (double) micros.size()))]; };
    const auto mean = std::accumulate (micros.begin(), micros.end(), 0.0) / (double) micros.size();
    state.counters["mean_us"] = mean;
    state.counters["p50_us"] = at (0.5);
    state.counters["p99_us"] = at (0.99);
    state.counters["max_us"] = micros.back();
    state.counters["p99/p50"] = at (0.99) / at (0.5);
    state.counters["blocks"] = (double) micros.size();
    state.SetItemsProcessed ((int64_t) micros.size() * blockSize);
}

std::unique_ptr<ThisPluginAudioProcessor> makeProcessor (int blockSize, bool editorOpen)
{
    auto p = std::make_unique<ThisPluginAudioProcessor>();
    test::setParameter (*p, th::ParameterIds::stage, 48.5f);
    test::setParameter (*p, th::ParameterIds::slope, 0.5f);
    p->getSpectrumAnalyser().setOrder (displayOrder);
    p->prepareToPlay (sampleRate, blockSize);
    p->setEditorOpen (editorOpen);
    return p;
}

void processBlock (benchmark::State& state, bool editorOpen)
{
    auto p = makeProcessor ((int) state.range (0), editorOpen);
    juce::MidiBuffer midi;
    timeBlocks (state, [&] (juce::AudioBuffer<float>& buffer) { p->processBlock (buffer, midi); });
}

void BM_Analysis_Closed (benchmark::State& s) { processBlock (s, false); }
void BM_Analysis_Open (benchmark::State& s) { processBlock (s, true); }

// The producers alone, fed as the processor feeds them.
void BM_Producer_Spectrum (benchmark::State& state)
{
    auto analyser = std::make_unique<my::SpectrumAnalyser>();
    analyser->setOrder (displayOrder);
    timeBlocks (state, [&] (juce::AudioBuffer<float>& buffer) {
        analyser->pushSamples (buffer.getReadPointer (0), buffer.getReadPointer (1), buffer.getNumSamples());
    });
}

void BM_Producer_Waveform (benchmark::State& state)
{
    my::WaveformCapture capture;
    capture.setSampleRate ((int) sampleRate);
    timeBlocks (state, [&] (juce::AudioBuffer<float>& buffer) { capture.process (buffer); });
}

void BM_Producer_Meters (benchmark::State& state)
{
    my::LevelMeterProcessor left (0), right (1);
    left.prepare (sampleRate);
    right.prepare (sampleRate);
    timeBlocks (state, [&] (juce::AudioBuffer<float>& buffer) {
        left.process (buffer);
        right.process (buffer);
    });
}

void blockArgs (benchmark::internal::Benchmark* b)
{
    b->Arg (512)->Arg (64)->Iterations (4)->UseManualTime()->Unit (benchmark::kMicrosecond);
}

BENCHMARK (BM_Analysis_Closed)->Apply (blockArgs);
BENCHMARK (BM_Analysis_Open)->Apply (blockArgs);
BENCHMARK (BM_Producer_Spectrum)->Apply (blockArgs);
BENCHMARK (BM_Producer_Waveform)->Apply (blockArgs);
BENCHMARK (BM_Producer_Meters)->Apply (blockArgs);

} // namespace
