#pragma once

#include "dsp/AllPassChain.h"
#include "dsp/SwitchFade.h"
#include "plugin/SectionProcessorBase.h"

#include <vector>

namespace th
{

// The effect as a section of the plug-in: once per block it reads the parameters from the tree and
// hands them to the all-pass chain as plain numbers.
class SectionControlProcessor final : public my::SectionProcessorBase
{
public:
    using Coefficients = AllPassChain::Coefficients;

    static constexpr int numChannels = 2;
    static constexpr int numStages = AllPassChain::numStages;
    static constexpr int updateInterval = AllPassChain::updateInterval;

    SectionControlProcessor();

    // Also sizes the copy of the input that the change-over between on and off needs (message thread).
    void prepare (const juce::dsp::ProcessSpec& setup) override;
    void reset() override {}
    void releaseResources() override {}
    void parameterChanged (const juce::String&) override {}

    // Channels 0 and 1 of the buffer, in place. The effect is heard while "active" is on and the host
    // does not bypass it; either switch fades between the effect and the input, and the chain runs on
    // while it is off, so that it comes back as if it had never stopped. Audio thread; never allocates.
    void process (juce::AudioBuffer<float>& buffer, bool hostBypassed = false) noexcept;

    // Ends every ramp at the current parameter values, so that the next sample is processed with
    // them as if they had always been set (offline rendering starts this way). Not while a block runs.
    void settle() noexcept;

    static float qForSlope (float slope) noexcept { return AllPassChain::qForSlope (slope); }
    static float designFrequency (float frequency, float sampleRate) noexcept { return AllPassChain::designFrequency (frequency, sampleRate); }

    // The record the chain settles on for these values, made the way the audio path makes it.
    // Allocates: for the message thread.
    static Coefficients::Ptr designRecord (float frequency, float slope, double sampleRate);

    // Total number of coefficient updates so far (each is a fresh record).
    uint64_t getNumRecordsMade() const noexcept { return chain_.getNumRecordsMade(); }

    // The cascade's kernel, normally the fastest this machine runs. Choosing one clears the filter
    // state, so do it before prepare (message thread, while no block runs).
    void setKernel (AllPassWavefront::Kernel kernel) noexcept { chain_.setKernel (kernel); }
    AllPassWavefront::Kernel getKernel() const noexcept { return chain_.getKernel(); }

    // The record the chain used last, null before the first active block; the processor publishes it.
    Coefficients::Ptr coeffs_;

private:
    // The tree's values as the chain's settings, and whether "active" is on; false without values.
    bool readSettings (ChainSettings& settings, bool& active) noexcept;
    void sizeDryCopy (int maxBlock);

    // A parameter's value in the tree it was looked up in, and its default, which stands in for NaN.
    struct TreeValue
    {
        std::atomic<float>* value = nullptr;
        float defaultValue = 0.0f;

        void lookUp (const juce::AudioProcessorValueTreeState& tree, const char* id);
        float read() const noexcept;
    };

    const juce::AudioProcessorValueTreeState* valuesOf_ = nullptr;
    TreeValue active_, stage_, freq_, slope_, output_;

    AllPassChain chain_;
    SwitchFade fade_;
    // The input of the part of a block being processed while the effect is off or fading.
    std::vector<float> dryLeft_, dryRight_;
};

} // namespace th
