#pragma once

#include "plugin/ThisPluginAudioProcessor.h"

#include <functional>
#include <map>
#include <memory>

namespace cli
{

// Told how far a long job has got; returning false stops it.
using ProgressCallback = std::function<bool (juce::int64 done, juce::int64 total)>;

// Parameter values as typed on the command line, by option name ("--freq"); a parameter without one
// keeps its value.
struct ParameterTexts
{
    std::map<juce::String, juce::String> values;
    bool bypass = false;
    juce::File state; // a state saved by the plug-in, applied before the typed values
};

// Runs audio through the plug-in's own processor: what it renders is what the plug-in plays, except
// that the parameters hold their values from the first sample on instead of ramping to them.
class FileRenderer
{
public:
    static constexpr int blockSize = 4096;

    FileRenderer();
    ~FileRenderer();

    juce::Result configure (const ParameterTexts& texts);

    // Plain values, set as a host sets them.
    void setValues (float stage, float freq, float slope, float outputDb, bool active = true);

    // The settings in the plug-in's own texts, e.g. "stage 32.0, freq 1.00k Hz, slope 0.00, output 0.00 dB".
    juce::String describe() const;
    float getValue (const juce::String& id) const;

    // One or two channels in place (a mono file runs as dual mono), from cleared filter state.
    // False if the progress callback stopped it.
    bool render (juce::AudioBuffer<float>& audio, double sampleRate, const ProgressCallback& progress = {});

    ThisPluginAudioProcessor& getProcessor() noexcept { return *processor_; }

private:
    juce::RangedAudioParameter& parameter (const juce::String& id) const;

    std::unique_ptr<ThisPluginAudioProcessor> processor_;
};

} // namespace cli
