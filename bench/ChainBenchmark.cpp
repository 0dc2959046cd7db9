// Cost of the all-pass chain per stereo block, the product's processBlock beside the plain single-precision
// 128-filter form on the same input, and the section alone with each kernel this machine runs
// (processBlock uses the fastest). Prints the speed-up ratios after the table.
#include "plugin/ThisPluginAudioProcessor.h"
#include "support/ReferenceChain.h"
#include "support/TestHelpers.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace
{

constexpr double sampleRate = 48000.0;

void fillNoise (juce::AudioBuffer<float>& buffer)
{
    std::mt19937 rng (42);
    std::uniform_real_distribution<float> dist (-0.5f, 0.5f);
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (c, i, dist (rng));
}

// A continuous sweep: a new frequency target every block, so the coefficients update every 16 samples.
float sweepFrequency (int64_t block) { return 200.0f * std::pow (2.0f, (float) (block % 64) / 16.0f); }

void product (benchmark::State& state, bool sweep, bool off = false)
{
    const auto blockSize = (int) state.range (0);
    ThisPluginAudioProcessor p;
    test::setParameter (p, th::ParameterIds::active, off ? 0.0f : 1.0f);
    test::setParameter (p, th::ParameterIds::stage, 48.5f);
    test::setParameter (p, th::ParameterIds::slope, 0.5f);
    p.prepareToPlay (sampleRate, blockSize);
    juce::AudioBuffer<float> input (2, blockSize), buffer (2, blockSize);
    fillNoise (input);
    juce::MidiBuffer midi;
    int64_t block = 0;

    for (auto _ : state)
    {
        if (sweep)
            test::setParameter (p, th::ParameterIds::freq, sweepFrequency (block++));
        buffer.makeCopyOf (input, true);
        p.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    state.SetItemsProcessed (static_cast<int64_t> (state.iterations()) * blockSize);
}

// The section on its own with a chosen kernel, parameters from a processor's tree.
void kernel (benchmark::State& state, bool sweep, th::AllPassWavefront::Kernel k)
{
    const auto blockSize = (int) state.range (0);
    ThisPluginAudioProcessor p;
    th::SectionControlProcessor section;
    section.valueTreeState_ = &p.getValueTreeState();
    section.setKernel (k);
    test::setParameter (p, th::ParameterIds::stage, 48.5f);
    test::setParameter (p, th::ParameterIds::slope, 0.5f);
    section.prepare ({ sampleRate, (juce::uint32) blockSize, 2 });
    juce::AudioBuffer<float> input (2, blockSize), buffer (2, blockSize);
    fillNoise (input);
    int64_t block = 0;
    const juce::ScopedNoDenormals noDenormals;

    for (auto _ : state)
    {
        if (sweep)
            test::setParameter (p, th::ParameterIds::freq, sweepFrequency (block++));
        buffer.makeCopyOf (input, true);
        section.process (buffer);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    state.SetItemsProcessed (static_cast<int64_t> (state.iterations()) * blockSize);
}

void reference (benchmark::State& state, bool sweep)
{
    const auto blockSize = (int) state.range (0);
    test::SinglePrecisionChain chain;
    chain.prepare (sampleRate);
    test::ChainParameters params;
    params.stage = 48.5f;
    params.slope = 0.5f;
    juce::AudioBuffer<float> input (2, blockSize), buffer (2, blockSize);
    fillNoise (input);
    int64_t block = 0;

    for (auto _ : state)
    {
        if (sweep)
            params.freq = sweepFrequency (block++);
        buffer.makeCopyOf (input, true);
        chain.process (buffer, params);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    state.SetItemsProcessed (static_cast<int64_t> (state.iterations()) * blockSize);
}

void BM_Product_Static (benchmark::State& s) { product (s, false); }
void BM_Product_Sweep (benchmark::State& s) { product (s, true); }
// Switched off: the input passes, and the chain runs on beside it.
void BM_Product_Off (benchmark::State& s) { product (s, false, true); }
void BM_Reference_Static (benchmark::State& s) { reference (s, false); }
void BM_Reference_Sweep (benchmark::State& s) { reference (s, true); }

BENCHMARK (BM_Reference_Static)->Arg (512)->Arg (64);
BENCHMARK (BM_Product_Static)->Arg (512)->Arg (64);
BENCHMARK (BM_Product_Off)->Arg (512)->Arg (64);
BENCHMARK (BM_Reference_Sweep)->Arg (512)->Arg (64);
BENCHMARK (BM_Product_Sweep)->Arg (512)->Arg (64);

constexpr th::AllPassWavefront::Kernel allKernels[] = { th::AllPassWavefront::Kernel::portable, th::AllPassWavefront::Kernel::sse2,
                                                        th::AllPassWavefront::Kernel::avx2, th::AllPassWavefront::Kernel::avx512 };

std::string kernelName (th::AllPassWavefront::Kernel k)
{
    auto name = std::string ("Kernel") + th::AllPassWavefront::getName (k);
    name.erase (std::remove (name.begin(), name.end(), '-'), name.end());
    return name;
}

void registerKernelBenchmarks()
{
    for (const auto k : allKernels)
        if (th::AllPassWavefront::isSupported (k))
            for (const bool sweep : { false, true })
                benchmark::RegisterBenchmark (("BM_" + kernelName (k) + (sweep ? "_Sweep" : "_Static")).c_str(),
                                              [k, sweep] (benchmark::State& s) { kernel (s, sweep, k); })
                    ->Arg (512)
                    ->Arg (64);
}

class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns (const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns (runs);
        // With --benchmark_repetitions the median stands for the benchmark.
        for (const auto& run : runs)
            if (run.iterations > 0 && (run.run_type == Run::RT_Iteration || run.aggregate_name == "median"))
                nsPerFrame[run.run_name.function_name + "/" + run.run_name.args] = run.GetAdjustedCPUTime() / (double) argOf (run.run_name.args);
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        std::cout << "\nns per stereo frame, and speed-up over the reference form (processBlock uses "
                  << th::AllPassWavefront::getName (th::AllPassWavefront::bestKernel()) << "):\n";
        std::vector<std::string> products { "Product" };
        for (const auto k : allKernels)
            if (th::AllPassWavefront::isSupported (k))
                products.push_back (kernelName (k));

        for (const auto& product : products)
            for (const char* kind : { "Static", "Sweep" })
                for (const int block : { 512, 64 })
                {
                    const auto suffix = std::string (kind) + "/" + std::to_string (block);
                    const auto ref = nsPerFrame["BM_Reference_" + suffix];
                    const auto prod = nsPerFrame["BM_" + product + "_" + suffix];
                    if (ref > 0.0 && prod > 0.0)
                        std::printf ("  %-16s %-11s reference %7.1f ns  product %7.2f ns  ratio %6.1fx  (%.0fx realtime at 48 kHz)\n",
                                     product.c_str(), suffix.c_str(), ref, prod, ref / prod, 1.0e9 / sampleRate / prod);
                }
    }

private:
    static int argOf (const std::string& args) { return std::max (1, std::atoi (args.c_str())); }
    std::map<std::string, double> nsPerFrame;
};

} // namespace

int main (int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    benchmark::Initialize (&argc, argv);
    registerKernelBenchmarks();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks (&reporter);
    return 0;
}
