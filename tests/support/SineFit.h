#pragma once

#include <vector>

// Plain C++, so the format hosts use it without the plug-in's library.
namespace test
{

// A sine that fades in over `fadeSamples` (raised cosine), so it excites nothing but its own frequency.
std::vector<float> fadedSine (double frequency, double sampleRate, int numSamples, int fadeSamples, float amplitude);

// What is left of signal[start, start + length) once the best-fitting sine of `frequency` is taken
// away, in dB relative to that sine: whatever a linear, time-invariant process added to a sine.
double residueAfterSineFit (const float* signal, double frequency, double sampleRate, int start, int length);

} // namespace test
