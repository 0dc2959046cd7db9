#pragma once

#include "plugin/Parameters.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

namespace cli
{

// Parameter values typed on the command line, read the way the plug-in reads text typed into its
// value boxes ("1.2k", "700 Hz", "-3dB"), but refused instead of clamped when out of range.
class ParameterText
{
public:
    // A parameter as an option of the tool, taken from the parameter table: "--" and the ID of each
    // value parameter ("--freq 1.2k"); the power switch is the flag "--bypass".
    struct Option
    {
        juce::String name;
        juce::String id;
        const my::FloatParameterSpec* valueSpec = nullptr; // null for the flag

        bool isFlag() const { return valueSpec == nullptr; }
    };

    static std::vector<Option> options (const th::Parameters& parameters);

    // "[--stage N] [--freq HZ] ... [--bypass]", for the usage text.
    static juce::String usage (const th::Parameters& parameters);

    // The plain value of the text, or a failure that names the option and the parameter's range.
    static juce::Result parse (const my::FloatParameterSpec& spec, const juce::String& option,
                               const juce::String& text, float& value);

    // Sets the parameter from the text exactly as the plug-in's text entry would.
    static juce::Result apply (juce::RangedAudioParameter& parameter, const my::FloatParameterSpec& spec,
                               const juce::String& option, const juce::String& text);

    // "20.0 Hz to 20.0k Hz"
    static juce::String describeRange (const my::FloatParameterSpec& spec);
};

} // namespace cli
