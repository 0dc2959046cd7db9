#include "dsp/StockhamFft.h"
#include "support/ReferenceDft.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <random>
#include <thread>

namespace
{

using Complex = juce::dsp::Complex<float>;
using Exact = std::complex<double>;

std::vector<Complex> randomPoints (size_t size, unsigned seed)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> dist (-1.0f, 1.0f);
    std::vector<Complex> points (size);
    for (auto& point : points)
        point = { dist (rng), dist (rng) };
    return points;
}

std::vector<Exact> exactOf (const std::vector<Complex>& points)
{
    return { points.begin(), points.end() };
}

// The largest distance of any point from the exact value, over the largest exact magnitude.
template <typename Points>
double relativeError (const Points& actual, const std::vector<Exact>& exact)
{
    double largestError = 0.0, largestMagnitude = 0.0;
    for (size_t k = 0; k < exact.size(); ++k)
    {
        largestError = std::max (largestError, std::abs (Exact (actual[k]) - exact[k]));
        largestMagnitude = std::max (largestMagnitude, std::abs (exact[k]));
    }
    return largestError / largestMagnitude;
}

// Float rounding over log2 (size) passes stays near 1e-7 of the largest bin; JUCE's portable engine
// keeps the same bound.
constexpr double tolerance = 1.0e-6;

struct StockhamFftTest : ::testing::Test
{
    void SetUp() override { th::StockhamFft::install(); }
};

// Through juce::dsp::FFT, as the spectrum calls it, at every order the engine takes and at the first
// one it leaves to JUCE.
TEST_F (StockhamFftTest, ForwardAndInverseMatchTheExactTransform)
{
    for (int order = th::StockhamFft::minOrder; order <= th::StockhamFft::maxOrder + 1; ++order)
    {
        const auto size = (size_t) 1 << order;
        const juce::dsp::FFT fft (order);
        const auto input = randomPoints (size, (unsigned) order);

        std::vector<Complex> forward (size), inverse (size);
        fft.perform (input.data(), forward.data(), false);
        fft.perform (input.data(), inverse.data(), true);
        EXPECT_LE (relativeError (forward, test::referenceDft (exactOf (input))), tolerance) << "order " << order;
        EXPECT_LE (relativeError (inverse, test::referenceDft (exactOf (input), true)), tolerance) << "order " << order;

        // Ours also works in place (JUCE's portable engine does not), with the same numbers.
        if (order <= th::StockhamFft::maxOrder)
        {
            auto inPlace = input;
            fft.perform (inPlace.data(), inPlace.data(), false);
            EXPECT_TRUE (inPlace == forward) << "order " << order;
        }
    }
}

// juce::dsp::FFT must pick the engine once it is installed, and leave larger orders to its own.
TEST_F (StockhamFftTest, JuceUsesItForTheOrdersItTakes)
{
    for (int order = th::StockhamFft::minOrder; order <= th::StockhamFft::maxOrder; ++order)
    {
        const auto size = (size_t) 1 << order;
        const auto input = randomPoints (size, 7);
        std::vector<Complex> throughJuce (size), direct (size);

        juce::dsp::FFT (order).perform (input.data(), throughJuce.data(), false);
        std::unique_ptr<th::StockhamFft> (th::StockhamFft::create (order))->perform (input.data(), direct.data(), false);
        EXPECT_TRUE (throughJuce == direct) << "order " << order;
    }
    EXPECT_EQ (th::StockhamFft::create (0), nullptr);
    EXPECT_EQ (th::StockhamFft::create (th::StockhamFft::maxOrder + 1), nullptr);
}

// A real signal in, every bin out (the negative frequencies too); bins 0 to size / 2 back in, the
// signal out with zero imaginary parts, whatever the upper half of the array holds.
TEST_F (StockhamFftTest, RealOnlyTransformsKeepJucesConventions)
{
    for (const int order : { 1, 2, 5, 10, th::StockhamFft::maxOrder })
    {
        const auto size = (size_t) 1 << order;
        const juce::dsp::FFT fft (order);
        auto signal = randomPoints (size, 11);
        for (auto& point : signal)
            point.imag (0.0f);
        const auto exact = test::referenceDft (exactOf (signal));

        std::vector<float> data (2 * size);
        for (size_t i = 0; i < size; ++i)
            data[i] = signal[i].real();
        fft.performRealOnlyForwardTransform (data.data());
        EXPECT_LE (relativeError (reinterpret_cast<const Complex*> (data.data()), exact), tolerance) << "order " << order;

        for (size_t i = size + 2; i < 2 * size; ++i)
            data[i] = 1.0e6f;
        fft.performRealOnlyInverseTransform (data.data());
        for (size_t i = 0; i < size; ++i)
        {
            ASSERT_NEAR (data[i], signal[i].real(), 2.0e-6f) << "order " << order << ", sample " << i;
            ASSERT_NEAR (data[size + i], 0.0f, 2.0e-6f) << "order " << order << ", sample " << i;
        }

        for (size_t i = 0; i < size; ++i)
            data[i] = signal[i].real();
        fft.performFrequencyOnlyForwardTransform (data.data());
        std::vector<Exact> magnitudes (size);
        for (size_t k = 0; k < size; ++k)
            magnitudes[k] = std::abs (exact[k]);
        EXPECT_LE (relativeError (data, magnitudes), tolerance) << "order " << order;
    }
}

// One engine used from two threads at once, as JUCE's engines allow: the engine's own working arrays
// serve one transform at a time and the other works on its stack, so both give what one thread alone
// gives, bit for bit.
TEST_F (StockhamFftTest, TwoThreadsAtOnceGetWhatOneThreadGets)
{
    const juce::dsp::FFT fft (th::StockhamFft::maxOrder);
    const auto size = (size_t) 1 << th::StockhamFft::maxOrder;
    const std::vector<Complex> inputs[] { randomPoints (size, 11u), randomPoints (size, 12u) };
    std::vector<Complex> alone[2] { std::vector<Complex> (size), std::vector<Complex> (size) };
    for (int i = 0; i < 2; ++i)
        fft.perform (inputs[i].data(), alone[i].data(), false);

    std::atomic<int> ready { 0 };
    std::atomic<int> mismatches { 0 };
    auto transformMany = [&] (int i) {
        std::vector<Complex> output (size);
        for (++ready; ready.load() < 2;)
            std::this_thread::yield();
        for (int round = 0; round < 300; ++round)
        {
            fft.perform (inputs[i].data(), output.data(), false);
            if (std::memcmp (output.data(), alone[i].data(), size * sizeof (Complex)) != 0)
                ++mismatches;
        }
    };
    std::thread other (transformMany, 1);
    transformMany (0);
    other.join();
    EXPECT_EQ (mismatches.load(), 0);
}

} // namespace
