#pragma once

#include "plugin/ParameterSpecs.h"

namespace th
{

// The plug-in's five parameters. Cheap to construct; several parts of the editor hold their own copy.
class Parameters final : public my::Parameters
{
public:
    Parameters();

    juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout() override;

    int32_t versionHint = 1;
    my::BoolParameterSpec active;
    my::FloatParameterSpec stage;
    my::FloatParameterSpec freq;
    my::FloatParameterSpec slope;
    my::FloatParameterSpec output;
};

} // namespace th
