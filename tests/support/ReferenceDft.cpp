#include "support/ReferenceDft.h"

#include <cmath>
#include <numbers>

namespace test
{

std::vector<std::complex<double>> referenceDft (const std::vector<std::complex<double>>& input, bool inverse)
{
    const auto size = input.size();
    std::vector<std::complex<double>> turns (size);
    for (size_t j = 0; j < size; ++j)
        turns[j] = std::polar (1.0, (inverse ? 2.0 : -2.0) * std::numbers::pi * (double) j / (double) size);

    std::vector<std::complex<double>> output (size);
    for (size_t k = 0; k < size; ++k)
    {
        std::complex<double> sum;
        for (size_t n = 0; n < size; ++n)
            sum += input[n] * turns[(n * k) % size];
        output[k] = inverse ? sum / (double) size : sum;
    }
    return output;
}

} // namespace test
