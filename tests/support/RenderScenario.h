#pragma once

#include <cstdint>

// One fixed piece of input and automation that each of our hosts renders through its format, so
// the formats can be compared bit for bit. Plain C++: the LV2 and CLAP hosts use it without JUCE.
namespace scenario
{

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 256;
constexpr int numBlocks = 48;
constexpr int numChannels = 2;
constexpr int numFrames = blockSize * numBlocks;

// Parameter indices in the plug-in's order: Active, Stage, Freq, Slope, Output.
constexpr int numParameters = 5;
inline constexpr const char* parameterIds[numParameters] { "active", "stage", "freq", "slope", "output" };

// A change before `block`: `plain` in the parameter's own unit, `text` what a user would type.
// Hosts that take normalised values get them from the text through the plug-in, which lands on
// the same float as the plug-in's own conversion of `plain`.
struct Change
{
    int block;
    int parameter;
    float plain;
    const char* text;
};

inline constexpr Change changes[] {
    { 0, 1, 16.0f, "16" },
    { 0, 2, 2000.0f, "2.00k" },
    { 0, 3, 0.5f, "0.5" },
    { 0, 4, 6.0f, "6" },
    { 20, 1, 40.5f, "40.5" },
    { 20, 2, 500.0f, "500" },
    { 30, 3, 1.0f, "1" },
    { 30, 4, -12.0f, "-12" },
    { 40, 0, 0.0f, "Off" },
};

// Noise from a hash of the position, so any host produces it without keeping state.
inline float input (int channel, int frame)
{
    auto x = (std::uint32_t) (frame * 2 + channel) * 2654435761u + 0x9e3779b9u;
    x ^= x >> 15;
    x *= 2246822519u;
    x ^= x >> 13;
    return (float) (x >> 8) / 16777216.0f - 0.5f;
}

} // namespace scenario
