#pragma once

#include "displays/PhaseScope.h"
#include "displays/SpectroScope.h"
#include "displays/WaveScope.h"

class ThisPluginAudioProcessor;

namespace th
{

// Waveform above; the phase curve of the chain laid over the output spectrum below.
class SectionScope : public juce::Component, public juce::Timer
{
public:
    explicit SectionScope (ThisPluginAudioProcessor& processorToUse);

    void paint (juce::Graphics& g) override;
    void resized() override;
    void timerCallback() override;

    ThisPluginAudioProcessor* processor;
    th::PhaseScope phaseScope;
    my::SpectroScope spectroScope;
    th::WaveScope waveScope;

    // Ticks without a processed block after which the curve follows the dials instead of the
    // record the audio path published (hosts that stop processing when idle, a standalone app
    // before its device starts).
    static constexpr int idleTicksBeforeOwnCurve = 3;

private:
    void updatePhaseCurve (float stage, double rate);

    uint64_t blocksAtLastTick_ = 0;
    int idleTicks_ = idleTicksBeforeOwnCurve;
    juce::dsp::IIR::Coefficients<float>::Ptr ownRecord_;
    float ownFrequency_ = 0.0f, ownSlope_ = -1.0f;
    double ownRate_ = 0.0;
};

} // namespace th
