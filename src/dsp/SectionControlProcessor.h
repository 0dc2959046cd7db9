#pragma once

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

    // Q of the stages for a "slope" value from 0 to 1.
    static float qForSlope (float slope) noexcept;

    // The frequency the stages are designed at: "freq" kept just below Nyquist so that low sample
    // rates still give stable stages.
    static float designFrequency (float frequency, float sampleRate) noexcept;

    // Total number of coefficient updates so far (each is a fresh record).
    uint64_t getNumRecordsMade() const noexcept { return recordsMade_; }

    Coefficients::Ptr coeffs_;

private:
    void useRecord (float frequency, float q) noexcept;
    void processSample (float& left, float& right, float gain, float stage) noexcept;
    void clearStateIfNotFinite() noexcept;

    float sampleRate_ = 44100.0f;
    CoefficientPool pool_;

    // Transposed direct form II state of each stage: [channel][stage][s1, s2].
    std::array<std::array<std::array<float, 2>, numStages>, numChannels> state_ {};
    // Output after k stages at index k (index 0 is the input) for the sample being processed.
    std::array<std::array<float, numStages + 1>, numChannels> stageOutputs_ {};
    float b0_ = 1.0f, b1_ = 0.0f;

    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> stageSmoothed_, freqSmoothed_, qSmoothed_, gainSmoothed_;
    float lastFreq_ = 0.0f;
    float lastQ_ = 0.0f;
    uint64_t recordsMade_ = 0;
};

} // namespace th
