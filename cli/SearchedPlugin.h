#pragma once

#include "FileRenderer.h"
#include "analysis/HeadroomSearch.h"

namespace cli
{

// The plug-in as the headroom search sees it: its parameter ranges, its number format and its own
// processor for the renders that are measured.
class SearchedPlugin final : public th::HeadroomSearch::Plugin
{
public:
    SearchedPlugin();

    float roundAsPrinted (float value) const override;
    void asHeld (float& freq, float& slope) const override;
    void render (juce::AudioBuffer<float>& audio, double sampleRate, const th::HeadroomSearch::Setting& setting) override;

private:
    // The ranges' mappings refer to the specs, so these come first.
    const th::Parameters specs_;
    const juce::NormalisableRange<float> freqRange_, slopeRange_;
    FileRenderer renderer_;
};

} // namespace cli
