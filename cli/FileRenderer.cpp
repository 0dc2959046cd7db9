#include "FileRenderer.h"

#include "ParameterText.h"

namespace cli
{

FileRenderer::FileRenderer() : processor_ (std::make_unique<ThisPluginAudioProcessor>()) {}

FileRenderer::~FileRenderer() = default;

juce::RangedAudioParameter& FileRenderer::parameter (const juce::String& id) const
{
    auto* p = processor_->getValueTreeState().getParameter (id);
    jassert (p != nullptr);
    return *p;
}

float FileRenderer::getValue (const juce::String& id) const
{
    const auto& p = parameter (id);
    return p.convertFrom0to1 (p.getValue());
}

juce::Result FileRenderer::configure (const ParameterTexts& texts)
{
    if (texts.state != juce::File())
    {
        juce::MemoryBlock data;
        if (! texts.state.existsAsFile())
            return juce::Result::fail ("state file '" + texts.state.getFullPathName() + "' does not exist");
        if (! texts.state.loadFileAsData (data) || data.isEmpty())
            return juce::Result::fail ("cannot read state file '" + texts.state.getFullPathName() + "'");

        const auto tree = juce::ValueTree::readFromData (data.getData(), data.getSize());
        if (! tree.isValid() || tree.getType() != processor_->getValueTreeState().state.getType())
            return juce::Result::fail ("'" + texts.state.getFullPathName() + "' is not a state saved by qrv Veerline");

        processor_->setStateInformation (data.getData(), (int) data.getSize());
    }

    for (const auto& option : ParameterText::options (processor_->getParameterSpecs()))
        if (const auto it = texts.values.find (option.name); ! option.isFlag() && it != texts.values.end())
            if (auto result = ParameterText::apply (parameter (option.id), *option.valueSpec, option.name, it->second); result.failed())
                return result;

    if (texts.bypass)
        parameter (th::ParameterIds::active).setValueNotifyingHost (0.0f);

    return juce::Result::ok();
}

void FileRenderer::setValues (float stage, float freq, float slope, float outputDb, bool active)
{
    const auto set = [this] (const juce::String& id, float value) {
        auto& p = parameter (id);
        p.setValueNotifyingHost (p.convertTo0to1 (value));
    };
    set (th::ParameterIds::stage, stage);
    set (th::ParameterIds::freq, freq);
    set (th::ParameterIds::slope, slope);
    set (th::ParameterIds::output, outputDb);
    parameter (th::ParameterIds::active).setValueNotifyingHost (active ? 1.0f : 0.0f);
}

juce::String FileRenderer::describe() const
{
    juce::String description;
    for (const auto& option : ParameterText::options (processor_->getParameterSpecs()))
        if (! option.isFlag())
            description << (description.isEmpty() ? "" : ", ") << option.id << " " << parameter (option.id).getCurrentValueAsText();
    if (parameter (th::ParameterIds::active).getValue() < 0.5f)
        description << " (bypassed)";
    return description;
}

bool FileRenderer::render (juce::AudioBuffer<float>& audio, double sampleRate, const ProgressCallback& progress)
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

} // namespace cli
