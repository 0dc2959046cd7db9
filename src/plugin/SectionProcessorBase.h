#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

namespace my
{

// Interface of a processing section. Owners hold sections by value, so the destructor is not virtual.
class SectionProcessorBase
{
public:
    virtual void prepare (const juce::dsp::ProcessSpec& spec) = 0;
    virtual void reset() = 0;
    virtual void releaseResources() = 0;
    virtual void parameterChanged (const juce::String& parameterId) = 0;

    juce::AudioProcessorValueTreeState* valueTreeState_ = nullptr;

protected:
    SectionProcessorBase() = default;
    ~SectionProcessorBase() { valueTreeState_ = nullptr; }
    SectionProcessorBase (const SectionProcessorBase&) = delete;
    SectionProcessorBase& operator= (const SectionProcessorBase&) = delete;
};

} // namespace my
