#pragma once

// The format hosts' verdict on one guarded process call: nothing allocated, freed or waited on, and no
// mutex touched beyond the few JUCE's wrappers hold uncontended while playing (the caller names them).
#include "support/AudioThreadGuard.h"

#include <gtest/gtest.h>

namespace guard
{

inline ::testing::AssertionResult realtimeSafe (const Report& r, size_t mutexesAllowed = 0)
{
    if (! isAvailable())
        return ::testing::AssertionSuccess() << "not counted in this build";
    if (! r.watched)
        return ::testing::AssertionFailure() << "the plug-in's module was not found, so nothing was counted";
    if (r.allocations == 0 && r.frees == 0 && r.waits == 0 && r.mutexes.size() <= mutexesAllowed)
        return ::testing::AssertionSuccess();

    auto failure = ::testing::AssertionFailure() << r.allocations << " allocations, " << r.frees << " frees, "
                                                 << r.waits << " condition-variable calls, " << r.mutexCalls
                                                 << " mutex calls on " << r.mutexes.size() << " mutex(es)";
    for (const auto& caller : r.callers)
        failure << "\n  " << caller;
    return failure;
}

} // namespace guard
