#pragma once

#include "plugin/ThisPluginAudioProcessor.h"
#include "support/TestHelpers.h"

#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

namespace test
{

// The real processor at a rate with some parameters set (plain values, as a host sets them), run on
// silence until its ramps have settled: by default a fiftieth of a second, past the 10 ms ramps.
struct SettledProcessor
{
    using Values = std::initializer_list<std::pair<const char*, float>>;

    explicit SettledProcessor (double sampleRate, Values values = {}, int blockSizeToUse = 512, int settleSamples = -1)
        : rate (sampleRate), blockSize (blockSizeToUse)
    {
        for (const auto& [id, value] : values)
            setParameter (*processor, id, value);
        processor->prepareToPlay (sampleRate, blockSize);
        const auto settle = settleSamples >= 0 ? (size_t) settleSamples : (size_t) sampleRate / 50;
        runThrough (*processor, std::vector<float> (settle, 0.0f), blockSize);
    }

    std::vector<float> run (const std::vector<float>& in, int blockSizeToUse = 512)
    {
        return runThrough (*processor, in, blockSizeToUse);
    }

    double rate;
    int blockSize;
    // Held by pointer so that a const fixture still hands out the processor for reading parameters.
    std::unique_ptr<ThisPluginAudioProcessor> processor = std::make_unique<ThisPluginAudioProcessor>();
};

} // namespace test
