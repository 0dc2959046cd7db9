#include "editor/SectionScope.h"

#include "plugin/SectionControlProcessor.h"
#include "plugin/ThisPluginAudioProcessor.h"
#include "widgets/Palette.h"

namespace th
{

SectionScope::SectionScope (ThisPluginAudioProcessor& processorToUse)
    : processor (&processorToUse),
      spectroScope (&processorToUse.getSpectrumAnalyser()),
      waveScope (&processorToUse.getWaveformCapture())
{
    addAndMakeVisible (spectroScope);
    spectroScope.setFftOrder (13);
    spectroScope.numPoints = 100;
    spectroScope.setMinDb (-72.0f);
    spectroScope.gridValid = false;
    spectroScope.decay = 0.7f;
    spectroScope.showHorizontalGrid = false;
    spectroScope.showVerticalGrid = true;
    spectroScope.showDbLabels = false;
    spectroScope.showFrequencyLabels = false;
    spectroScope.showSpectrumLine = false;
    spectroScope.fillSpectrum = true;
    spectroScope.showPeakLine = false;

    addAndMakeVisible (phaseScope);
    phaseScope.setComponentID ("phaseScope");
    addAndMakeVisible (waveScope);
    waveScope.setComponentID ("waveScope");

    timerCallback();
    startTimer (100);
}

void SectionScope::paint (juce::Graphics& g)
{
    g.fillAll (palette::grey14);
}

void SectionScope::resized()
{
    const auto w = getWidth(), h = getHeight();
    waveScope.setBounds (6, 6, w - 6, 126);
    phaseScope.setBounds (6, 138, w - 6, h - 144);
    spectroScope.setBounds (6, 138, w - 6, h - 144);
}

void SectionScope::timerCallback()
{
    const auto& tree = processor->getValueTreeState();
    const auto& parameters = processor->getParameterSpecs();
    const auto active = parameters.active.currentValue (tree);

    waveScope.showWaveform = active;
    phaseScope.isActive = active;

    // Both displays follow the rate the processor actually runs at.
    const auto rate = processor->getPreparedSampleRate();
    phaseScope.setSampleRate (rate);
    spectroScope.setSampleRate (rate);
    updatePhaseCurve (parameters.stage.currentValue (tree), rate);

    spectroScope.showSpectrum = active;
}

void SectionScope::updatePhaseCurve (float stage, double rate)
{
    const auto blocks = processor->getNumBlocksProcessed();
    idleTicks_ = blocks != blocksAtLastTick_ ? 0 : juce::jmin (idleTicks_ + 1, idleTicksBeforeOwnCurve);
    blocksAtLastTick_ = blocks;

    auto published = processor->getScopeCoefficients();
    if (published != nullptr && idleTicks_ < idleTicksBeforeOwnCurve)
    {
        phaseScope.setCoefficients (published, stage);
        return;
    }

    const auto& tree = processor->getValueTreeState();
    const auto& parameters = processor->getParameterSpecs();
    const auto frequency = parameters.freq.currentValue (tree);
    const auto slope = parameters.slope.currentValue (tree);
    if (ownRecord_ == nullptr || ! juce::exactlyEqual (frequency, ownFrequency_) || ! juce::exactlyEqual (slope, ownSlope_)
        || ! juce::exactlyEqual (rate, ownRate_))
    {
        ownRecord_ = SectionControlProcessor::designRecord (frequency, slope, rate);
        ownFrequency_ = frequency;
        ownSlope_ = slope;
        ownRate_ = rate;
    }
    phaseScope.setCoefficients (ownRecord_, stage);
}

} // namespace th
