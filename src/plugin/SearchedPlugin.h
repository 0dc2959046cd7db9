#pragma once

#include "analysis/HeadroomSearch.h"
#include "plugin/OfflineRenderer.h"

namespace th
{

// The plug-in as the headroom search sees it: its parameter ranges, its number format and a processor
// of its own for the renders that are measured. The tool and the plug-in's own search both use it.
class SearchedPlugin final : public HeadroomSearch::Plugin
{
public:
    SearchedPlugin();

    float roundAsPrinted (float value) const override;
    void asHeld (float& freq, float& slope) const override;
    void render (juce::AudioBuffer<float>& audio, double sampleRate, const HeadroomSearch::Setting& setting) override;

private:
    // The ranges' mappings refer to the specs, so these come first.
    const Parameters specs_;
    const juce::NormalisableRange<float> freqRange_, slopeRange_;
    OfflineRenderer renderer_;
};

} // namespace th
