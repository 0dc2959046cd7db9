#pragma once

// The format hosts' verdict on guarded process calls: nothing allocated, freed or waited on, no page
// touched for the first time, and no mutex touched beyond the few JUCE's wrappers hold uncontended
// while playing (the caller names them).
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
    if (r.allocations == 0 && r.frees == 0 && r.waits == 0 && r.pageFaults == 0 && r.mutexes.size() <= mutexesAllowed)
        return ::testing::AssertionSuccess();

    auto failure = ::testing::AssertionFailure() << r.allocations << " allocations, " << r.frees << " frees, "
                                                 << r.waits << " condition-variable calls, " << r.mutexCalls
                                                 << " mutex calls on " << r.mutexes.size() << " mutex(es), "
                                                 << r.pageFaults << " page faults in " << r.scopesWithPageFaults << " of "
                                                 << r.scopes << " calls (first: call " << r.firstScopeWithPageFaults << ")";
    for (const auto& caller : r.callers)
        failure << "\n  " << caller;
    return failure;
}

} // namespace guard
