#pragma once

#include "plugin/ThisPluginAudioProcessor.h"

#include <functional>
#include <memory>

namespace th
{

// Runs audio through a processor of its own: what it renders is what the plug-in plays, except that
// the parameters hold their values from the first sample on instead of ramping to them.
class OfflineRenderer
{
public:
    // Told how far a render has got; returning false stops it.
    using ProgressCallback = std::function<bool (juce::int64 done, juce::int64 total)>;

    static constexpr int blockSize = 4096;

    OfflineRenderer();
    ~OfflineRenderer();

    // Plain values, set as a host sets them.
    void setValues (float stage, float freq, float slope, float outputDb, bool active = true);

    float getValue (const juce::String& id) const;

    // One or two channels in place (a mono file runs as dual mono), from cleared filter state.
    // False if the progress callback stopped it.
    bool render (juce::AudioBuffer<float>& audio, double sampleRate, const ProgressCallback& progress = {});

    ThisPluginAudioProcessor& getProcessor() noexcept { return *processor_; }
    const ThisPluginAudioProcessor& getProcessor() const noexcept { return *processor_; }
    juce::RangedAudioParameter& parameter (const juce::String& id) const;

private:
    std::unique_ptr<ThisPluginAudioProcessor> processor_;
};

} // namespace th
