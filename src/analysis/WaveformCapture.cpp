#include "analysis/WaveformCapture.h"

namespace my
{

WaveformCapture::WaveformCapture()
{
    points.clear();
    for (auto& channel : snapshot)
        for (auto& value : channel)
            value.store (0.0f, std::memory_order_relaxed);
}

void WaveformCapture::process (const juce::AudioBuffer<float>& buffer) noexcept
{
    const auto numChannels = buffer.getNumChannels();
    if (numChannels < 1)
        return;

    const auto* left = buffer.getReadPointer (0);
    const auto* right = buffer.getReadPointer (numChannels > 1 ? 1 : 0);
    const auto samplesPerPoint = getSamplesPerPoint();
    auto* maxima = points.getWritePointer (0);
    auto* minima = points.getWritePointer (1);
    auto index = writeIndex.load (std::memory_order_relaxed);
    const auto firstWritten = index;
    int32_t numWritten = 0;

    for (int i = 0, n = buffer.getNumSamples(); i < n; ++i)
    {
        const auto m = (left[i] + right[i]) * 0.5f;

        // Written as comparisons so that a NaN changes neither.
        if (m > pointMax)
            pointMax = m;
        if (m < pointMin)
            pointMin = m;

        if (++sampleCounter >= samplesPerPoint)
        {
            maxima[index] = pointMax;
            minima[index] = pointMin;
            ++numWritten;
            if (++index == ringSize)
                index = 0;
            writeIndex.store (index, std::memory_order_relaxed);

            // Restarting at zero makes every point span the zero line.
            sampleCounter = 0;
            pointMax = 0.0f;
            pointMin = 0.0f;
        }
    }

    // The snapshot equals the ring up to the points written in this block.
    if (numWritten == 0)
        return;

    const auto numToCopy = std::min (numWritten, ringSize);
    auto position = numWritten >= ringSize ? index : firstWritten;
    isCopying.store (true, std::memory_order_relaxed);
    for (int32_t n = 0; n < numToCopy; ++n)
    {
        snapshot[0][(size_t) position].store (maxima[position], std::memory_order_relaxed);
        snapshot[1][(size_t) position].store (minima[position], std::memory_order_relaxed);
        if (++position == ringSize)
            position = 0;
    }
    isCopying.store (false, std::memory_order_relaxed);
}

bool WaveformCapture::copySnapshot (juce::AudioBuffer<float>& destination) const noexcept
{
    jassert (destination.getNumChannels() >= 2 && destination.getNumSamples() >= ringSize);

    if (isCopyingSnapshot() || destination.getNumChannels() < 2 || destination.getNumSamples() < ringSize)
        return false;

    for (size_t channel = 0; channel < snapshot.size(); ++channel)
    {
        auto* target = destination.getWritePointer ((int) channel);
        for (size_t p = 0; p < (size_t) ringSize; ++p)
            target[p] = snapshot[channel][p].load (std::memory_order_relaxed);
    }
    return true;
}

} // namespace my
