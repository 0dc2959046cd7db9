#pragma once

// Stereo audio for the format hosts' tests: planar channels a plug-in API can point at, the scenario's
// input, and a check that no sample is NaN, infinite or subnormal.
#include "support/RenderScenario.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace scenario
{

struct Stereo
{
    explicit Stereo (int frames) : left ((size_t) frames), right ((size_t) frames) {}

    std::vector<float> left, right;
    float* channels[2] { left.data(), right.data() };
    int frames() const { return (int) left.size(); }
};

inline Stereo scenarioInput (int firstFrame, int frames)
{
    Stereo s (frames);
    for (int i = 0; i < frames; ++i)
    {
        s.left[(size_t) i] = input (0, firstFrame + i);
        s.right[(size_t) i] = input (1, firstFrame + i);
    }
    return s;
}

inline ::testing::AssertionResult clean (const Stereo& s)
{
    for (const auto* channel : { &s.left, &s.right })
        for (size_t i = 0; i < channel->size(); ++i)
            if (! std::isfinite ((*channel)[i]) || std::fpclassify ((*channel)[i]) == FP_SUBNORMAL)
                return ::testing::AssertionFailure() << "sample " << (*channel)[i] << " at " << i;
    return ::testing::AssertionSuccess();
}

} // namespace scenario
