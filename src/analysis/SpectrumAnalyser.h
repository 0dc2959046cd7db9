#pragma once

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>
#include <memory>
#include <vector>

namespace my
{

// Magnitude spectrum of the output in consecutive, non-overlapping Hann-windowed blocks of 2^order
// samples. Every completed block replaces the published spectrum; smoothing is the display's job.
class SpectrumAnalyser
{
public:
    static constexpr int32_t minOrder = 11;
    static constexpr int32_t maxOrder = 14;
    static constexpr int32_t maxFftSize = 1 << maxOrder;

    SpectrumAnalyser();

    // Message thread. Orders 11 to 14; others are ignored. The audio thread takes the new order at
    // its next sample or block, so this is safe while it runs: the gathered samples are then zeroed
    // (their count is kept) and the published spectrum keeps its values until the next block completes.
    void setOrder (int32_t newOrder) noexcept;
    int32_t getOrder() const noexcept { return requestedOrder.load (std::memory_order_relaxed); }
    int32_t getFftSize() const noexcept { return 1 << getOrder(); }

    // Audio thread: one sample of the mono mix.
    void pushSample (float x) noexcept;

    // Audio thread: a run of samples of the mono mix (left[i] + right[i]) * 0.5, with the same result
    // as pushing them one by one.
    void pushSamples (const float* left, const float* right, int32_t numSamples) noexcept;

    // Any thread. Magnitude |X[k]| of bin k (0 = DC; the upper half mirrors the lower half). A full
    // scale sine centred on a bin reads about fftSize / 2. Entries from the current fftSize upwards
    // keep what a larger order left there.
    float getMagnitude (int32_t bin) const noexcept { return spectrum[(size_t) bin].load (std::memory_order_relaxed); }
    void copySpectrum (float* destination, int32_t numBins) const noexcept;

    // Any thread: how many spectra have been published, so a reader can tell a fresh one.
    uint32_t getNumSpectra() const noexcept { return numSpectra.load (std::memory_order_relaxed); }

private:
    // Our faster engine first joins JUCE's list, so these transforms use it.
    static juce::dsp::FFT makeFft (int order);

    void applyOrder (int32_t order) noexcept;
    void transform() noexcept;

    std::atomic<int32_t> requestedOrder { maxOrder };

    // Audio thread only.
    int32_t fftOrder = maxOrder;
    int32_t fftSize = maxFftSize;
    int32_t fifoIndex = 0;

    // The real block of 2^order samples goes through a complex transform of half its length (even
    // samples as real parts, odd as imaginary), which the twiddles then split into the real
    // spectrum. One transform and one normalised Hann window per order, all made up front so that
    // changing the order never allocates.
    juce::dsp::FFT halfFft11 = makeFft (10), halfFft12 = makeFft (11), halfFft13 = makeFft (12), halfFft14 = makeFft (13);
    juce::dsp::WindowingFunction<float> window11 { 1 << 11, juce::dsp::WindowingFunction<float>::hann, true },
        window12 { 1 << 12, juce::dsp::WindowingFunction<float>::hann, true },
        window13 { 1 << 13, juce::dsp::WindowingFunction<float>::hann, true },
        window14 { 1 << 14, juce::dsp::WindowingFunction<float>::hann, true };
    const juce::dsp::FFT* halfFft = &halfFft14;
    const juce::dsp::WindowingFunction<float>* window = &window14;

    std::vector<float> fifo = std::vector<float> ((size_t) maxFftSize, 0.0f);
    std::vector<float> fftData = std::vector<float> ((size_t) (2 * maxFftSize), 0.0f);

    // Per order, the real parts of exp (-2 pi i k / fftSize) for k below fftSize / 2, then the
    // imaginary parts: contiguous, so that the split into the real spectrum vectorises.
    std::array<std::vector<float>, maxOrder - minOrder + 1> twiddles;
    const float* twiddle = nullptr;
    // The half-length transform's output, real and imaginary parts apart.
    std::vector<float> splitZ = std::vector<float> ((size_t) maxFftSize, 0.0f);
    std::unique_ptr<std::atomic<float>[]> spectrum;
    std::atomic<uint32_t> numSpectra { 0 };

    JUCE_DECLARE_NON_COPYABLE (SpectrumAnalyser)
};

} // namespace my
