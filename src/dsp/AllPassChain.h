#pragma once

#include "dsp/AllPassWavefront.h"
#include "dsp/CoefficientPool.h"

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <limits>

namespace th
{

// What the chain is set to, each value in its parameter's own unit.
struct ChainSettings
{
    float stage = 32.0f;  // stages heard, 0 to 64; a fraction fades towards the next count
    float freq = 1000.0f; // Hz
    float slope = 0.0f;   // 0 to 1
    float outputDb = 0.0f;
};

// The 2 × 64 all-pass stages and their ramps, on plain numbers: settings in, audio out. Each setting
// ramps over 10 ms; while freq or slope ramp, the stages get a fresh record every 16 samples.
class AllPassChain
{
public:
    using Coefficients = juce::dsp::IIR::Coefficients<float>;

    static constexpr int numStages = 64;
    static constexpr int updateInterval = 16;

    AllPassChain();

    // Clears the stages and ends every ramp at its target; ramps take 10 ms at this rate from now on.
    // Not while a block runs.
    void prepare (double sampleRate) noexcept;

    // The settings the ramps head for from the next sample on.
    void setTargets (const ChainSettings& settings) noexcept;

    // Ends every ramp at its target, as if the targets had always been set. Not while a block runs.
    void settle() noexcept;

    // Both channels in place. Audio thread; never allocates.
    void process (float* left, float* right, int numSamples) noexcept;

    // The record the stages use now, null before the first sample; the pool keeps every record alive.
    const Coefficients::Ptr& getRecord() const noexcept { return record_; }
    uint64_t getNumRecordsMade() const noexcept { return recordsMade_; }

    // Choosing a kernel clears the stages, so do it before prepare.
    void setKernel (AllPassWavefront::Kernel kernel) noexcept { stages_.setKernel (kernel); }
    AllPassWavefront::Kernel getKernel() const noexcept { return stages_.getKernel(); }

    // Q of the stages for a slope from 0 to 1.
    static float qForSlope (float slope) noexcept;

    // The frequency the stages are designed at: kept just below Nyquist so that low sample rates
    // still give stable stages.
    static float designFrequency (float frequency, float sampleRate) noexcept;

private:
    static constexpr int controlChunk = 256;

    // Fills control_ for samples [begin, end) of the block, moving the ramps on.
    void advanceControl (int begin, int end) noexcept;
    void useRecord (float frequency, float q) noexcept;
    static void setStage (ChainControl& control, float stage) noexcept;
    static bool sameControl (const ChainControl& a, const ChainControl& b) noexcept;

    float sampleRate_ = 44100.0f;
    CoefficientPool pool_;
    Coefficients::Ptr record_;

    // What each sample of the current stretch of a block asks of the stages.
    AllPassWavefront stages_;
    std::array<ChainControl, controlChunk> control_ {};
    bool allSteady_ = false; // every entry of control_ holds the same steady control
    float b0_ = 1.0f, b1_ = 0.0f;

    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> stageSmoothed_, freqSmoothed_, qSmoothed_, gainSmoothed_;
    float lastFreq_ = 0.0f;
    float lastQ_ = 0.0f;
    // The slope and output level the last q and gain were worked out for (NaN: none yet).
    float qSlope_ = std::numeric_limits<float>::quiet_NaN(), qOfSlope_ = 0.0f;
    float gainDb_ = std::numeric_limits<float>::quiet_NaN(), gainOfDb_ = 0.0f;
    // The record in use was not made from the current targets (they changed, a ramp left its last
    // 16-sample step behind, or the sample rate changed): make one as soon as no ramp runs.
    bool recordBehindTarget_ = false;
    uint64_t recordsMade_ = 0;
};

} // namespace th
