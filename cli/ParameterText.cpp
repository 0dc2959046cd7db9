#include "ParameterText.h"

#include <cmath>

namespace cli
{

namespace
{
// The plug-in's parser takes a leading number and ignores what follows; here only a "k" and the
// parameter's own unit may follow, so that "--freq 1.2x" is not quietly read as 1.2.
bool isWellFormed (const juce::String& text, const juce::String& unit)
{
    const auto trimmed = text.trim(); // keeps the characters alive while p walks them
    auto p = trimmed.getCharPointer();
    if (*p == '+' || *p == '-')
        ++p;

    bool digits = false;
    while (juce::CharacterFunctions::isDigit (*p))
    {
        ++p;
        digits = true;
    }
    if (*p == '.')
    {
        ++p;
        while (juce::CharacterFunctions::isDigit (*p))
        {
            ++p;
            digits = true;
        }
    }
    if (! digits)
        return false;

    if (*p == 'e' || *p == 'E')
    {
        auto exponent = p + 1;
        if (*exponent == '+' || *exponent == '-')
            ++exponent;
        if (juce::CharacterFunctions::isDigit (*exponent))
        {
            p = exponent;
            while (juce::CharacterFunctions::isDigit (*p))
                ++p;
        }
    }

    while (*p == ' ')
        ++p;
    if (*p == 'k' || *p == 'K')
        ++p;
    while (*p == ' ')
        ++p;

    const auto rest = juce::String (p);
    return rest.isEmpty() || (unit.isNotEmpty() && rest.equalsIgnoreCase (unit));
}
} // namespace

std::vector<ParameterText::Option> ParameterText::options (const th::Parameters& parameters)
{
    std::vector<Option> result;
    for (const auto& ref : parameters.all())
    {
        if (const auto* const* value = std::get_if<const my::FloatParameterSpec*> (&ref))
            result.push_back ({ "--" + (*value)->id, (*value)->id, *value });
        else if (std::get<const my::BoolParameterSpec*> (ref)->id == th::ParameterIds::active)
            result.push_back ({ "--bypass", th::ParameterIds::active, nullptr });
    }
    return result;
}

juce::String ParameterText::usage (const th::Parameters& parameters)
{
    juce::StringArray values, flags;
    for (const auto& option : options (parameters))
    {
        if (option.isFlag())
            flags.add ("[" + option.name + "]");
        else
            values.add ("[" + option.name + " " + (option.valueSpec->label.isNotEmpty() ? option.valueSpec->label.toUpperCase() : juce::String ("N")) + "]");
    }
    values.addArray (flags);
    return values.joinIntoString (" ");
}

juce::String ParameterText::describeRange (const my::FloatParameterSpec& spec)
{
    return my::formatValueText (spec.minValue) + spec.getSuffix() + " to " + my::formatValueText (spec.maxValue) + spec.getSuffix();
}

juce::Result ParameterText::parse (const my::FloatParameterSpec& spec, const juce::String& option,
                                   const juce::String& text, float& value)
{
    if (! isWellFormed (text, spec.label))
        return juce::Result::fail (option + " '" + text + "' is not a value (expected a number"
                                   + (spec.label.isNotEmpty() ? ", optionally with 'k' and '" + spec.label + "'" : juce::String (", optionally with 'k'"))
                                   + ")");

    const auto parsed = my::parseValueText (text);
    if (! std::isfinite (parsed) || parsed < spec.minValue || parsed > spec.maxValue)
        return juce::Result::fail (option + " '" + text + "' is out of range (" + describeRange (spec) + ")");

    value = parsed;
    return juce::Result::ok();
}

juce::Result ParameterText::apply (juce::RangedAudioParameter& parameter, const my::FloatParameterSpec& spec,
                                   const juce::String& option, const juce::String& text)
{
    float value = 0.0f;
    if (auto result = parse (spec, option, text, value); result.failed())
        return result;

    parameter.setValueNotifyingHost (parameter.getValueForText (text));
    return juce::Result::ok();
}

} // namespace cli
