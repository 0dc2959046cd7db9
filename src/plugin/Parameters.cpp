#include "plugin/Parameters.h"

namespace th
{

Parameters::Parameters()
    : active (ParameterIds::active, 1, "Active", "On", "Off"),
      stage (ParameterIds::stage, 1, "Stage", 0.0f, 64.0f, 32.0f, my::Unit::none, my::Scaling::linear, 1.0f),
      freq (ParameterIds::freq, 1, "Freq", 20.0f, 20000.0f, 1000.0f, my::Unit::hertz, my::Scaling::logarithmic, 1.0f),
      slope (ParameterIds::slope, 1, "Slope", 0.0f, 1.0f, 0.0f, my::Unit::none, my::Scaling::linear, 1.0f),
      output (ParameterIds::output, 1, "Output", -12.0f, 12.0f, 0.0f, my::Unit::decibels, my::Scaling::linear, 1.0f)
{
}

juce::AudioProcessorValueTreeState::ParameterLayout Parameters::createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    for (const auto& spec : all())
        std::visit ([&layout] (const auto* s) { layout.add (s->createParameter()); }, spec);
    return layout;
}

} // namespace th
