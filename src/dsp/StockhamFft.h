#pragma once

#include <juce_dsp/juce_dsp.h>

#include <atomic>
#include <vector>

namespace th
{

// The engine behind juce::dsp::FFT for the sizes the spectrum needs: a radix-4 Stockham transform on
// separate real and imaginary arrays, so that every pass is a run of plain loops the compiler
// vectorises, in natural order with no bit reversal. JUCE's portable engine works on interleaved
// complex numbers one at a time and takes about five times as long for 4096 points.
//
// Same results as JUCE's engines within float rounding, and the same conventions: the inverse is
// scaled by 1 / size; the real-only forward transform writes all size bins; the real-only inverse
// reads bins 0 to size / 2 and writes real parts then imaginary parts. The working arrays are the
// engine's own, written when it is made, so that a transform on an audio thread touches no page for
// the first time (on the stack it would: 64 KB of it for the first transform); a transform that finds
// them taken by another thread works on its stack instead, so one FFT may still be used from several
// threads at once, as JUCE's engines allow.
class StockhamFft final : public juce::dsp::FFT::Instance
{
public:
    // Above JUCE's portable engine (-1) and below the platform libraries it can use (Apple's vDSP,
    // FFTW, Intel's MKL and IPP), which are faster still where they are present.
    static constexpr int priority = 4;
    static constexpr int minOrder = 1;
    static constexpr int maxOrder = 12; // the working arrays take 16 bytes per point

    // Null for orders outside minOrder to maxOrder, which JUCE's own engines then take.
    static StockhamFft* create (int order);

    // The engine is in JUCE's list from the moment the module is loaded; every juce::dsp::FFT uses it
    // for the orders it takes. A call to this keeps it in a program that links our library, which a
    // linker would otherwise leave out as nothing else refers to it.
    static void install();

    void perform (const juce::dsp::Complex<float>* input, juce::dsp::Complex<float>* output, bool inverse) const noexcept override;
    void performRealOnlyForwardTransform (float* data, bool ignoreNegativeFrequencies) const noexcept override;
    void performRealOnlyInverseTransform (float* data) const noexcept override;

private:
    explicit StockhamFft (int order);

    struct Split
    {
        float* re;
        float* im;
    };

    // Transforms the points in `a` (size of them), using `b` as the other half of each pass;
    // returns whichever of the two holds the result.
    template <bool inverse>
    Split transform (Split a, Split b) const noexcept;

    // Calls body with four arrays of size floats side by side.
    template <typename Body>
    void withWork (Body&& body) const noexcept;

    int size;

    // Per radix-4 pass with n points per transform: the real parts of W^p, then the imaginary parts,
    // for W = exp (-2 pi i / n), then for W^2 and W^3, p from 0 to n / 4 - 1.
    std::vector<float> twiddles;
    std::vector<size_t> passOffsets;

    mutable std::vector<float> work;
    mutable std::atomic_flag workInUse = ATOMIC_FLAG_INIT;
};

} // namespace th
