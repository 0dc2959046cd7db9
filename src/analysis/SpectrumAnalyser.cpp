#include "analysis/SpectrumAnalyser.h"

#include "dsp/StockhamFft.h"

#include <algorithm>
#include <cmath>

namespace my
{

SpectrumAnalyser::SpectrumAnalyser()
    : spectrum (std::make_unique<std::atomic<float>[]> ((size_t) maxFftSize))
{
    for (int32_t order = minOrder; order <= maxOrder; ++order)
    {
        const auto half = (size_t) 1 << (order - 1);
        auto& table = twiddles[(size_t) (order - minOrder)];
        table.resize (2 * half);
        for (size_t k = 0; k < half; ++k)
        {
            const auto phase = -juce::MathConstants<double>::twoPi * (double) k / (double) (2 * half);
            table[k] = (float) std::cos (phase);
            table[half + k] = (float) std::sin (phase);
        }
    }
    twiddle = twiddles.back().data();

    for (int32_t bin = 0; bin < maxFftSize; ++bin)
        spectrum[(size_t) bin].store (0.0f, std::memory_order_relaxed);
}

juce::dsp::FFT SpectrumAnalyser::makeFft (int order)
{
    th::StockhamFft::install();
    return juce::dsp::FFT (order);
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
    const juce::dsp::FFT* const ffts[] { &halfFft11, &halfFft12, &halfFft13, &halfFft14 };
    const juce::dsp::WindowingFunction<float>* const windows[] { &window11, &window12, &window13, &window14 };
    const auto slot = (size_t) (order - minOrder);

    fftOrder = order;
    fftSize = 1 << order;
    halfFft = ffts[slot];
    window = windows[slot];
    twiddle = twiddles[slot].data();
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

void SpectrumAnalyser::pushSamples (const float* left, const float* right, int32_t numSamples) noexcept
{
    if (const auto order = requestedOrder.load (std::memory_order_relaxed); order != fftOrder)
        applyOrder (order);

    for (int32_t done = 0; done < numSamples;)
    {
        // A block gathered past a smaller order's size takes one more sample, as pushSample does.
        const auto count = std::min (numSamples - done, std::max (1, fftSize - fifoIndex));
        auto* destination = fifo.data() + fifoIndex;
        for (int32_t i = 0; i < count; ++i)
            destination[i] = (left[done + i] + right[done + i]) * 0.5f;

        done += count;
        fifoIndex += count;
        if (fifoIndex >= fftSize)
            transform();
    }
}

void SpectrumAnalyser::transform() noexcept
{
    using Complex = juce::dsp::Complex<float>;
    const auto size = (size_t) fftSize;
    const auto half = size / 2;

    std::copy_n (fifo.begin(), size, fftData.begin());
    fifoIndex = 0;
    window->multiplyWithWindowingTable (fftData.data(), size);

    // The windowed block read as half as many complex samples: z[n] = x[2n] + i x[2n + 1].
    const auto* z = reinterpret_cast<const Complex*> (fftData.data());
    auto* spectrumOfZ = reinterpret_cast<Complex*> (fftData.data() + size);
    halfFft->perform (z, spectrumOfZ, false);

    // Z's real and imaginary parts apart, so that the loop below runs on plain arrays.
    auto* zr = splitZ.data();
    auto* zi = zr + half;
    for (size_t k = 0; k < half; ++k)
    {
        zr[k] = spectrumOfZ[k].real();
        zi[k] = spectrumOfZ[k].imag();
    }

    // X[k] = E[k] + W^k O[k], with E and O the spectra of the even and odd samples, read from Z[k]
    // and conj (Z[half - k]); at DC and at half the rate both come from Z[0] and are real.
    auto* magnitudes = fftData.data();
    magnitudes[0] = std::abs (zr[0] + zi[0]);
    magnitudes[half] = std::abs (zr[0] - zi[0]);
    const auto* wr = twiddle;
    const auto* wi = twiddle + half;
    for (size_t k = 1; k < half; ++k)
    {
        const auto br = zr[half - k], bi = -zi[half - k];
        const auto evenR = (zr[k] + br) * 0.5f, evenI = (zi[k] + bi) * 0.5f;
        const auto oddR = (zi[k] - bi) * 0.5f, oddI = (br - zr[k]) * 0.5f;
        const auto re = evenR + wr[k] * oddR - wi[k] * oddI;
        const auto im = evenI + wr[k] * oddI + wi[k] * oddR;
        magnitudes[k] = std::sqrt (re * re + im * im);
    }

    // The upper half mirrors the lower: |X[size - k]| = |X[k]| for real input.
    auto* published = spectrum.get();
    for (size_t bin = 0; bin <= half; ++bin)
        published[bin].store (magnitudes[bin], std::memory_order_relaxed);
    for (size_t bin = half + 1; bin < size; ++bin)
        published[bin].store (magnitudes[size - bin], std::memory_order_relaxed);

    numSpectra.fetch_add (1, std::memory_order_relaxed);
}

void SpectrumAnalyser::copySpectrum (float* destination, int32_t numBins) const noexcept
{
    const auto n = (size_t) juce::jlimit (0, maxFftSize, numBins);
    for (size_t bin = 0; bin < n; ++bin)
        destination[bin] = spectrum[bin].load (std::memory_order_relaxed);
}

} // namespace my
