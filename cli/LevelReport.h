#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <nlohmann/json.hpp>

#include <vector>

namespace cli
{

// Levels of one channel, as linear values.
struct ChannelLevels
{
    float samplePeak = 0.0f;
    float truePeak = 0.0f;
    float positivePeak = 0.0f; // largest sample value
    float negativePeak = 0.0f; // largest magnitude below zero
    double rms = 0.0;

    double samplePeakDb() const;
    double truePeakDb() const;
    double rmsDb() const;
    double crestDb() const;     // sample peak over RMS
    double asymmetryDb() const; // positive over negative peak: > 0 when the top side peaks higher
};

// Per-channel levels of a buffer, and their rendering as text and JSON.
class LevelReport
{
public:
    static std::vector<ChannelLevels> measure (const juce::AudioBuffer<float>& audio);

    // The highest true peak over the channels, in dBTP.
    static double maxTruePeakDb (const std::vector<ChannelLevels>& levels);

    // The RMS of all channels together, in dBFS.
    static double overallRmsDb (const std::vector<ChannelLevels>& levels);

    // A small table, one row per channel and measure, input beside output.
    static juce::String formatTable (const std::vector<ChannelLevels>& input, const std::vector<ChannelLevels>& output);

    static nlohmann::json toJson (const std::vector<ChannelLevels>& levels);
};

} // namespace cli
