#pragma once

#include "dsp/AllPassWavefront.h"
#include "dsp/CoefficientPool.h"
#include "dsp/SectionProcessorBase.h"

#include <array>

namespace th
{

// The effect itself: 64 second-order all-pass stages per channel sharing one coefficient record,
// with smoothed stage count, frequency, Q and output gain.
class SectionControlProcessor final : public my::SectionProcessorBase
{
public:
    using Coefficients = juce::dsp::IIR::Coefficients<float>;

    static constexpr int numChannels = 2;
    static constexpr int numStages = 64;
    static constexpr int updateInterval = 16;

    SectionControlProcessor();

    void prepare (const juce::dsp::ProcessSpec& spec) override;
    void reset() override {}
    void releaseResources() override {}
    void parameterChanged (const juce::String&) override {}

    // Channels 0 and 1 of the buffer, in place. Audio thread; never allocates.
    void process (juce::AudioBuffer<float>& buffer) noexcept;

    // Ends every ramp at the current parameter values, so that the next sample is processed with
    // them as if they had always been set (offline rendering starts this way). Not while a block runs.
    void settle() noexcept;

    // Q of the stages for a slope value from 0 to 1.
    static float qForSlope (float slope) noexcept;

    // The frequency the stages are designed at: the freq value kept just below Nyquist so that low sample
    // rates still give stable stages.
    static float designFrequency (float frequency, float sampleRate) noexcept;

    // The record the chain settles on for these values, made the way the audio path makes it.
    // Allocates: for the message thread.
    static Coefficients::Ptr designRecord (float frequency, float slope, double sampleRate);

    // Total number of coefficient updates so far (each is a fresh record).
    uint64_t getNumRecordsMade() const noexcept { return recordsMade_; }

    // The cascade's kernel, normally the fastest this machine runs. Choosing one clears the filter
    // state, so do it before prepare (message thread, while no block runs).
    void setKernel (AllPassWavefront::Kernel kernel) noexcept { chain_.setKernel (kernel); }
    AllPassWavefront::Kernel getKernel() const noexcept { return chain_.getKernel(); }

    Coefficients::Ptr coeffs_;

private:
    static constexpr int controlChunk = 256;

    // Reads the parameter values into the ramps' targets; false while inactive or without values.
    bool updateTargets() noexcept;
    void useRecord (float frequency, float q) noexcept;
    static void setStage (ChainControl& control, float stage) noexcept;

    float sampleRate_ = 44100.0f;
    CoefficientPool pool_;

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

    // The 2 × 64 stages, and what each sample of the current stretch of a block asks of them.
    AllPassWavefront chain_;
    std::array<ChainControl, controlChunk> control_ {};
    float b0_ = 1.0f, b1_ = 0.0f;

    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> stageSmoothed_, freqSmoothed_, qSmoothed_, gainSmoothed_;
    float lastFreq_ = 0.0f;
    float lastQ_ = 0.0f;
    // The record in use was not made from the current targets (they changed, a ramp left its last
    // 16-sample step behind, or the sample rate changed): make one as soon as no ramp runs.
    bool recordBehindTarget_ = false;
    uint64_t recordsMade_ = 0;
};

} // namespace th
