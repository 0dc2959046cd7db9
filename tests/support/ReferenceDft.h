#pragma once

#include <complex>
#include <vector>

namespace test
{

// The discrete Fourier transform summed term by term in double precision: slow, plainly right, and
// sharing nothing with the transforms it checks. The inverse is scaled by 1 / size, as JUCE's is.
std::vector<std::complex<double>> referenceDft (const std::vector<std::complex<double>>& input, bool inverse = false);

} // namespace test
