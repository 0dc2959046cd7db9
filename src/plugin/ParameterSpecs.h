#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <variant>
#include <vector>

namespace my
{

// Shared number format of parameter texts, dial readouts and the peak readout.
juce::String formatValueText (float value);

// Reads a value back from one of our own texts: a leading number, optionally followed by a "k"
// multiplier ("1.00k Hz" is 1000). Anything after that (units) is ignored.
float parseValueText (const juce::String& text);

struct BoolParameterSpec
{
    BoolParameterSpec (juce::String idToUse, int32_t versionHintToUse, juce::String nameToUse,
                       juce::String onTextToUse, juce::String offTextToUse);

    // The value-to-text function refers to this description, which must outlive the parameter.
    std::unique_ptr<juce::AudioParameterBool> createParameter() const;

    // The value the tree holds now; a tree without this parameter reads as the default. Lock-free.
    bool currentValue (const juce::AudioProcessorValueTreeState& tree) const noexcept;

    juce::String id;
    int32_t versionHint;
    juce::String name;
    juce::String onText;
    juce::String offText;
    bool defaultValue = true;
};

struct Unit
{
    enum : int32_t { none = 0,
                     decibels = 1,
                     hertz = 2,
                     milliseconds = 3,
                     percent = 4 };
};

// How a range maps to the host's normalised 0 to 1.
struct Scaling
{
    enum : int32_t { linear = 0,
                     logarithmic = 1,
                     power = 2 };
};

struct FloatParameterSpec
{
    FloatParameterSpec (juce::String idToUse, int32_t versionHintToUse, juce::String nameToUse,
                        float minValueToUse, float maxValueToUse, float defaultValueToUse,
                        int32_t unitToUse, int32_t scalingToUse, float powerToUse);

    juce::NormalisableRange<float> createRange() const;
    juce::String getSuffix() const;

    // With `power` scaling the range's mappings refer to this description.
    std::unique_ptr<juce::AudioParameterFloat> createParameter() const;

    // The plain value the tree holds now; a tree without this parameter reads as the default. Lock-free.
    float currentValue (const juce::AudioProcessorValueTreeState& tree) const noexcept;

    juce::String id;
    int32_t versionHint;
    juce::String name;
    float minValue;
    float maxValue;
    float defaultValue;
    int32_t unit;
    int32_t scaling;
    float power;
    juce::String label;
};

class Parameters
{
public:
    using Spec = std::variant<BoolParameterSpec, FloatParameterSpec>;

    virtual juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout() = 0;

    std::vector<Spec> extraSpecs;

protected:
    Parameters() = default;
    ~Parameters() = default;
    Parameters (const Parameters&) = default;
    Parameters& operator= (const Parameters&) = default;
};

} // namespace my
