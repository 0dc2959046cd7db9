#include "plugin/ParameterSpecs.h"

#include <cmath>

namespace my
{

juce::String formatValueText (float value)
{
    const auto a = std::abs (value);

    if (a < 0.005f) return "0.00";
    if (a < 10.0f) return juce::String (value, 2);
    if (a < 100.0f) return juce::String (value, 1);
    if (a < 1000.0f)
    {
        // Floored, but a value a hair below a whole number (700 after the host's normalised round
        // trip is 699.99994) still reads as that number.
        const auto whole = std::floor (value + 0.001f);
        if (std::abs (whole) < 1000.0f)
            return juce::String ((int) whole);
    }
    if (a < 10000.0f) return juce::String (value / 1000.0f, 2) + "k";
    return juce::String (value / 1000.0f, 1) + "k";
}

float parseValueText (const juce::String& text)
{
    const auto trimmed = text.trimStart();
    const auto value = trimmed.getFloatValue();

    // Skip the number itself, then look for our "k" multiplier.
    auto rest = trimmed.getCharPointer();
    if (*rest == '+' || *rest == '-')
        ++rest;
    while (juce::CharacterFunctions::isDigit (*rest) || *rest == '.')
        ++rest;
    if (*rest == 'e' || *rest == 'E')
    {
        auto exponent = rest + 1;
        if (*exponent == '+' || *exponent == '-')
            ++exponent;
        if (juce::CharacterFunctions::isDigit (*exponent))
        {
            rest = exponent;
            while (juce::CharacterFunctions::isDigit (*rest))
                ++rest;
        }
    }
    while (*rest == ' ')
        ++rest;

    const bool kilo = (*rest == 'k' || *rest == 'K');
    return kilo ? value * 1000.0f : value;
}

BoolParameterSpec::BoolParameterSpec (juce::String idToUse, int32_t versionHintToUse, juce::String nameToUse,
                                      juce::String onTextToUse, juce::String offTextToUse)
    : id (std::move (idToUse)),
      versionHint (versionHintToUse),
      name (std::move (nameToUse)),
      onText (std::move (onTextToUse)),
      offText (std::move (offTextToUse))
{
}

std::unique_ptr<juce::AudioParameterBool> BoolParameterSpec::createParameter() const
{
    return std::make_unique<juce::AudioParameterBool> (
        juce::ParameterID { id, versionHint }, name, defaultValue,
        juce::AudioParameterBoolAttributes().withStringFromValueFunction (
            [this] (bool v, int) { return v ? onText : offText; }));
}

bool BoolParameterSpec::currentValue (const juce::AudioProcessorValueTreeState& tree) const noexcept
{
    const auto* value = tree.getRawParameterValue (id);
    return value != nullptr ? ! juce::exactlyEqual (value->load(), 0.0f) : defaultValue;
}

FloatParameterSpec::FloatParameterSpec (juce::String idToUse, int32_t versionHintToUse, juce::String nameToUse,
                                        float minValueToUse, float maxValueToUse, float defaultValueToUse,
                                        int32_t unitToUse, int32_t scalingToUse, float powerToUse)
    : id (std::move (idToUse)),
      versionHint (versionHintToUse),
      name (std::move (nameToUse)),
      minValue (minValueToUse),
      maxValue (maxValueToUse),
      defaultValue (defaultValueToUse),
      unit (unitToUse),
      scaling (scalingToUse),
      power (powerToUse)
{
    switch (unit)
    {
        case Unit::decibels: label = "dB"; break;
        case Unit::hertz: label = "Hz"; break;
        case Unit::milliseconds: label = "ms"; break;
        case Unit::percent: label = "%"; break;
        default: break;
    }
}

juce::String FloatParameterSpec::getSuffix() const
{
    return label.isEmpty() ? juce::String() : " " + label;
}

juce::NormalisableRange<float> FloatParameterSpec::createRange() const
{
    using Range = juce::NormalisableRange<float>;

    if (scaling == Scaling::logarithmic)
    {
        return Range (
            minValue, maxValue,
            [] (float s, float e, float p) { return s * std::pow (10.0f, std::log10 (e / s) * p); },
            [] (float s, float e, float x) {
                return (float) (std::log10 ((double) x / (double) s) / std::log10 ((double) e / (double) s));
            });
    }

    if (scaling == Scaling::power)
    {
        return Range (
            minValue, maxValue,
            [this] (float s, float e, float p) { return s + (e - s) * std::pow (p, power); },
            [this] (float s, float e, float x) { return std::pow ((x - s) / (e - s), 1.0f / power); });
    }

    return Range (
        minValue, maxValue,
        [] (float s, float e, float p) { return s + (e - s) * p; },
        [] (float s, float e, float x) { return (x - s) / (e - s); });
}

std::unique_ptr<juce::AudioParameterFloat> FloatParameterSpec::createParameter() const
{
    auto attributes = juce::AudioParameterFloatAttributes()
                          .withCategory (juce::AudioProcessorParameter::genericParameter)
                          .withStringFromValueFunction ([suffix = getSuffix()] (float v, int) { return formatValueText (v) + suffix; })
                          .withValueFromStringFunction ([] (const juce::String& text) { return parseValueText (text); });

    return std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { id, versionHint }, name,
                                                        createRange(), defaultValue, attributes);
}

float FloatParameterSpec::currentValue (const juce::AudioProcessorValueTreeState& tree) const noexcept
{
    const auto* value = tree.getRawParameterValue (id);
    return value != nullptr ? value->load() : defaultValue;
}

} // namespace my
