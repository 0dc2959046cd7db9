#include "plugin/OfflineRenderer.h"

namespace th
{

OfflineRenderer::OfflineRenderer() : processor_ (std::make_unique<ThisPluginAudioProcessor>()) {}

OfflineRenderer::~OfflineRenderer() = default;

juce::RangedAudioParameter& OfflineRenderer::parameter (const juce::String& id) const
{
    auto* p = processor_->getValueTreeState().getParameter (id);
    jassert (p != nullptr);
    return *p;
}

float OfflineRenderer::getValue (const juce::String& id) const
{
    const auto& p = parameter (id);
    return p.convertFrom0to1 (p.getValue());
}

void OfflineRenderer::setValues (float stage, float freq, float slope, float outputDb, bool active)
{
    const auto set = [this] (const juce::String& id, float value) {
        auto& p = parameter (id);
        p.setValueNotifyingHost (p.convertTo0to1 (value));
    };
    set (ParameterIds::stage, stage);
    set (ParameterIds::freq, freq);
    set (ParameterIds::slope, slope);
    set (ParameterIds::output, outputDb);
    parameter (ParameterIds::active).setValueNotifyingHost (active ? 1.0f : 0.0f);
}

bool OfflineRenderer::render (juce::AudioBuffer<float>& audio, double sampleRate, const ProgressCallback& progress)
{
    const auto numChannels = audio.getNumChannels();
    const auto numSamples = audio.getNumSamples();
    jassert (numChannels == 1 || numChannels == 2);

    processor_->prepareToPlay (sampleRate, blockSize);
    processor_->settleParameters();

    juce::AudioBuffer<float> dualMono (2, blockSize);
    juce::MidiBuffer midi;

    for (int start = 0; start < numSamples; start += blockSize)
    {
        const auto n = juce::jmin (blockSize, numSamples - start);

        if (numChannels == 2)
        {
            juce::AudioBuffer<float> block (audio.getArrayOfWritePointers(), 2, start, n);
            processor_->processBlock (block, midi);
        }
        else
        {
            juce::AudioBuffer<float> block (dualMono.getArrayOfWritePointers(), 2, 0, n);
            block.copyFrom (0, 0, audio, 0, start, n);
            block.copyFrom (1, 0, audio, 0, start, n);
            processor_->processBlock (block, midi);
            audio.copyFrom (0, start, block, 0, 0, n);
        }

        if (progress && ! progress (start + n, numSamples))
            return false;
    }

    processor_->releaseResources();
    return true;
}

} // namespace th
