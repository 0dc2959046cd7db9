#include "plugin/SearchedPlugin.h"

namespace th
{

SearchedPlugin::SearchedPlugin() : freqRange_ (specs_.freq.createRange()), slopeRange_ (specs_.slope.createRange()) {}

float SearchedPlugin::roundAsPrinted (float value) const
{
    return my::parseValueText (my::formatValueText (value));
}

void SearchedPlugin::asHeld (float& freq, float& slope) const
{
    freq = freqRange_.convertFrom0to1 (freqRange_.convertTo0to1 (freq));
    slope = slopeRange_.convertFrom0to1 (slopeRange_.convertTo0to1 (slope));
}

void SearchedPlugin::render (juce::AudioBuffer<float>& audio, double sampleRate, const HeadroomSearch::Setting& setting)
{
    renderer_.setValues ((float) setting.stage, setting.freq, setting.slope, 0.0f);
    renderer_.render (audio, sampleRate);
}

} // namespace th
