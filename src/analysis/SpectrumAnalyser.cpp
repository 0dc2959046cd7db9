#include "analysis/SpectrumAnalyser.h"

#include <algorithm>

namespace my
{

SpectrumAnalyser::SpectrumAnalyser()
    : spectrum (std::make_unique<std::atomic<float>[]> ((size_t) maxFftSize))
{
    for (int32_t bin = 0; bin < maxFftSize; ++bin)
        spectrum[(size_t) bin].store (0.0f, std::memory_order_relaxed);
}

void SpectrumAnalyser::setOrder (int32_t newOrder) noexcept
{
    // The arrays hold order 14 at most, and there is no transform below 11.
    jassert (newOrder >= minOrder && newOrder <= maxOrder);
    if (newOrder >= minOrder && newOrder <= maxOrder)
        requestedOrder.store (newOrder, std::memory_order_relaxed);
}

void SpectrumAnalyser::applyOrder (int32_t order) noexcept
{
    const juce::dsp::FFT* const ffts[] { &fft11, &fft12, &fft13, &fft14 };
    const juce::dsp::WindowingFunction<float>* const windows[] { &window11, &window12, &window13, &window14 };
    const auto slot = (size_t) (order - minOrder);

    fftOrder = order;
    fftSize = 1 << order;
    fft = ffts[slot];
    window = windows[slot];
    std::fill (fifo.begin(), fifo.end(), 0.0f);
    std::fill (fftData.begin(), fftData.end(), 0.0f);
}

void SpectrumAnalyser::pushSample (float x) noexcept
{
    if (const auto order = requestedOrder.load (std::memory_order_relaxed); order != fftOrder)
        applyOrder (order);

    // A block gathered at a larger order may already be past the new size; it completes at once.
    fifo[(size_t) fifoIndex] = x;
    if (++fifoIndex >= fftSize)
        transform();
}

void SpectrumAnalyser::transform() noexcept
{
    const auto size = (size_t) fftSize;

    std::fill (fftData.begin(), fftData.end(), 0.0f);
    std::copy_n (fifo.begin(), size, fftData.begin());
    fifoIndex = 0;

    window->multiplyWithWindowingTable (fftData.data(), size);
    fft->performFrequencyOnlyForwardTransform (fftData.data(), false);

    for (size_t bin = 0; bin < size; ++bin)
        spectrum[bin].store (fftData[bin], std::memory_order_relaxed);

    numSpectra.fetch_add (1, std::memory_order_relaxed);
}

void SpectrumAnalyser::copySpectrum (float* destination, int32_t numBins) const noexcept
{
    const auto n = (size_t) juce::jlimit (0, maxFftSize, numBins);
    for (size_t bin = 0; bin < n; ++bin)
        destination[bin] = spectrum[bin].load (std::memory_order_relaxed);
}

} // namespace my
