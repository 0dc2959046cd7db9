#pragma once

#include "widgets/HoverHint.h"
#include "widgets/ColourTable.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace my
{
class WaveformCapture;
}

namespace th
{

// The last second of the output as a min/max envelope around the centre line, ±1.2 full height.
class WaveScope : public HoverHint<juce::Component>
{
public:
    explicit WaveScope (my::WaveformCapture* capture);

    void paint (juce::Graphics& g) override;

    my::WaveformCapture* waveformCapture = nullptr;
    ColourTable colours;
    juce::AudioBuffer<float> buffer;
    bool showWaveform = true;
    bool showBackground = true;
    bool showBorder = true;
    bool showGrid = true;
    bool fillWaveform = true;

private:
    void buildPaths (juce::Path& maxPath, juce::Path& minPath, float range, juce::Point<float> origin,
                     float width, float height, bool close) const;
};

} // namespace th
