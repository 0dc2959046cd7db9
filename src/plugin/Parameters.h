#pragma once

#include "plugin/ParameterSpecs.h"

namespace th
{

// The parameters' IDs: hosts and saved projects know the parameters by them, so they never change.
// Code that reaches a parameter by name takes its ID from here.
namespace ParameterIds
{
inline constexpr const char* active = "active";
inline constexpr const char* stage = "stage";
inline constexpr const char* freq = "freq";
inline constexpr const char* slope = "slope";
inline constexpr const char* output = "output";
} // namespace ParameterIds

// The plug-in's five parameters. Cheap to construct; several parts of the editor hold their own copy.
class Parameters final : public my::Parameters
{
public:
    Parameters();

    juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout() override;

    // Every parameter, in the order hosts list them. The layout is made from this list and the
    // command-line tool takes its options from it, so a new parameter is added here once.
    using SpecRef = std::variant<const my::BoolParameterSpec*, const my::FloatParameterSpec*>;
    std::vector<SpecRef> all() const { return { &active, &stage, &freq, &slope, &output }; }

    int32_t versionHint = 1;
    my::BoolParameterSpec active;
    my::FloatParameterSpec stage;
    my::FloatParameterSpec freq;
    my::FloatParameterSpec slope;
    my::FloatParameterSpec output;
};

} // namespace th
