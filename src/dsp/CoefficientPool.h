#pragma once

#include <juce_dsp/juce_dsp.h>

#include <array>

namespace th
{

// Coefficient records made before processing starts, so the audio thread never allocates one and
// never drops a record's last reference. A record is handed out again only when nobody but the pool
// holds it, so no other thread can see it while it is rewritten.
class CoefficientPool
{
public:
    using Coefficients = juce::dsp::IIR::Coefficients<float>;
    static constexpr size_t size = 16;

    CoefficientPool();

    // A record holding the second-order all-pass for these values, or null when every record is held
    // elsewhere (the caller then keeps its current record).
    Coefficients* makeAllPass (double sampleRate, float frequency, float q) noexcept;

private:
    std::array<Coefficients::Ptr, size> records_;
    size_t next_ = 0;
};

} // namespace th
