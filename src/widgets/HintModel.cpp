#include "widgets/HintModel.h"

#include "plugin/Parameters.h"

namespace th
{

HintModel::HintModel()
{
    const std::pair<const char*, const char*> entries[] {
        { ParameterIds::active, "Enable/disable this device." },
        { "undo", "Undo" },
        { "redo", "Redo" },
        { "menu", "Open the menu." },
        { "waveScope", "Display the waveform." },
        { "phaseScope", "Display the phase response and spectrum." },
        { "peakLabel", "Display the output peak level." },
        { "levelMeter", "Display the output level." },
        { ParameterIds::stage, "Set the number of stages of the all-pass filter chain." },
        { ParameterIds::freq, "Set the frequency of the all-pass filters." },
        { ParameterIds::slope, "Set the slope of the phase response of the all-pass filters." },
        { ParameterIds::output, "Set the output volume." },
    };

    for (const auto& [key, text] : entries)
        texts.insert_or_assign (juce::String (key), juce::String (text));
}

juce::String HintModel::getText() const
{
    // The menu starts the jobs that have a status, so its own hint gives way to it.
    if (currentKey.isEmpty() || (currentKey == "menu" && status.isNotEmpty()))
        return status;

    if (const auto it = texts.find (currentKey); it != texts.end())
        return it->second;

    return {};
}

} // namespace th
