#include "support/ReferenceChain.h"

#include <cmath>

namespace test
{

template <typename Stage>
PlainChain<Stage>::PlainChain()
{
    for (auto* s : { &stage_, &freq_, &q_, &gain_ })
        s->reset (0);
}

template <typename Stage>
void PlainChain<Stage>::prepare (double sampleRate)
{
    for (size_t k = 0; k < 64; ++k)
    {
        stages_[0][k].reset();
        stages_[1][k].reset();
    }

    sampleRate_ = (float) sampleRate;
    for (auto* s : { &stage_, &freq_, &q_, &gain_ })
        s->reset ((int) std::floor (sampleRate * 0.01));
    behindTarget_ = true;
}

template <typename Stage>
void PlainChain<Stage>::setRecord (float frequency, float q)
{
    coeffs = juce::dsp::IIR::Coefficients<float>::makeAllPass (sampleRate_, std::min (frequency, sampleRate_ * 0.49f), q);
    for (auto& channel : stages_)
        for (auto& stage : channel)
            stage.use (coeffs);
}

template <typename Stage>
void PlainChain<Stage>::process (juce::AudioBuffer<float>& buffer, const ChainParameters& p)
{
    const juce::ScopedNoDenormals noDenormals;
    if (juce::exactlyEqual (p.active, 0.0f))
        return;

    const float f = p.freq;
    const float q = 0.4f + 29.6f * std::pow (p.slope, 3.5f);
    const float g = p.output > -100.0f ? std::pow (10.0f, p.output * 0.05f) : 0.0f;

    const bool changed = ! juce::exactlyEqual (f, lastFreq_) || ! juce::exactlyEqual (q, lastQ_);
    lastFreq_ = f;
    lastQ_ = q;
    behindTarget_ = behindTarget_ || changed;

    stage_.setTargetValue (p.stage);
    freq_.setTargetValue (f);
    q_.setTargetValue (q);
    gain_.setTargetValue (g);

    const int n = buffer.getNumSamples();
    auto* ch0 = buffer.getWritePointer (0);
    auto* ch1 = buffer.getWritePointer (1);

    bool finite = true;

    for (int i = 0; i < n; ++i)
    {
        if (freq_.isSmoothing() || q_.isSmoothing())
        {
            if (i % 16 == 0)
            {
                const float qq = q_.getNextValue();
                const float fr = freq_.getNextValue();
                setRecord (fr, qq);
            }
            else
            {
                freq_.getNextValue();
                q_.getNextValue();
            }
            behindTarget_ = true;
        }
        else if (behindTarget_)
        {
            // Once no ramp runs, the record comes from the targets, whenever the ramp ended.
            setRecord (f, q);
            behindTarget_ = false;
        }

        const Sample x0 = ch0[i], x1 = ch1[i];
        Sample v0 = x0, v1 = x1;
        for (size_t k = 0; k < 64; ++k)
        {
            v0 = stages_[0][k].process (v0);
            v1 = stages_[1][k].process (v1);
            stageOutputs_[0][k] = v0;
            stageOutputs_[1][k] = v1;
        }
        finite = finite && std::isfinite (v0) && std::isfinite (v1);

        const float s = stage_.getNextValue();
        const int k = (int) std::floor (s);
        Sample t = s - (float) k;

        Sample lower0, lower1, upper0, upper1;
        if (k >= 64)
        {
            lower0 = upper0 = stageOutputs_[0][63];
            lower1 = upper1 = stageOutputs_[1][63];
            t = 0;
        }
        else
        {
            lower0 = k == 0 ? x0 : stageOutputs_[0][(size_t) k - 1];
            lower1 = k == 0 ? x1 : stageOutputs_[1][(size_t) k - 1];
            upper0 = stageOutputs_[0][(size_t) k];
            upper1 = stageOutputs_[1][(size_t) k];
        }

        const Sample gg = gain_.getNextValue();
        ch0[i] = (float) (gg * (lower0 + (upper0 - lower0) * t));
        ch1[i] = (float) (gg * (lower1 + (upper1 - lower1) * t));
    }

    // A filter's state goes non-finite exactly when one of its outputs does, and stays so.
    if (! finite)
        for (auto& channel : stages_)
            for (auto& stage : channel)
                stage.reset();
}

template class PlainChain<FloatFilterStage>;
template class PlainChain<DoubleDirectFormStage>;

} // namespace test
