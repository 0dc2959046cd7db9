#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace th
{

/*  Reads the parameter tree from the bytes a host saved with its project.

    Those bytes are outside input: a damaged project can hold any count or size. The binary tree is walked
    first with every count and length checked against the bytes that are left and against what a real
    state can hold (the limits below), and only a tree that passes whole is read by JUCE. Anything else
    gives an invalid tree, which the caller ignores. Trailing bytes after the tree are allowed, as hosts
    and older wrappers append their own data.
*/
juce::ValueTree readSavedState (const void* data, size_t numBytes);

struct SavedStateLimits
{
    static constexpr int maxDepth = 8;   // ours is two levels deep
    static constexpr int maxNodes = 256; // ours has six
    static constexpr int maxPropertiesPerNode = 64;
    static constexpr int maxArrayElements = 256;
    static constexpr int maxNameBytes = 256;        // type and property names
    static constexpr int maxValueBytes = 64 * 1024; // one string or binary value
};

} // namespace th
