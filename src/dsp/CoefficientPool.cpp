#include "dsp/CoefficientPool.h"

namespace th
{

CoefficientPool::CoefficientPool()
{
    for (auto& record : records_)
        record = new Coefficients (1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f);
}

CoefficientPool::Coefficients* CoefficientPool::makeAllPass (double sampleRate, float frequency, float q) noexcept
{
    for (size_t n = 0; n < size; ++n)
    {
        auto* record = records_[(next_ + n) % size].get();

        if (record->getReferenceCount() == 1)
        {
            next_ = (next_ + n + 1) % size;
            // Storage for six values exists already, so the assignment does not allocate.
            *record = juce::dsp::IIR::ArrayCoefficients<float>::makeAllPass (sampleRate, frequency, q);
            return record;
        }
    }

    return nullptr;
}

} // namespace th
