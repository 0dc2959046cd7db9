#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>

namespace my
{

// Reduces the mono mix of the output to a ring of min/max points covering about one second.
//
// Reading (message thread): skip the frame while isCopying is set, copy the snapshot, then read
// writeIndex and draw numPoints points from ring position writeIndex + 3 onwards (wrapping at
// ringSize), oldest first. The spare positions hide points the audio thread adds meanwhile.
class WaveformCapture
{
public:
    static constexpr int32_t numPoints = 500;
    static constexpr int32_t ringSize = numPoints + 4;
    static constexpr int32_t seconds = 1;

    WaveformCapture();

    // Sample rate truncated to whole hertz; the ring and the point under construction carry on.
    void setSampleRate (int32_t newSampleRate) noexcept { sampleRate.store (newSampleRate, std::memory_order_relaxed); }
    int32_t getSampleRate() const noexcept { return sampleRate.load (std::memory_order_relaxed); }
    int32_t getSamplesPerPoint() const noexcept { return (getSampleRate() * seconds) / numPoints; }

    // Audio thread: channels 0 and 1 of the block, mixed to (left + right) * 0.5. A one-channel
    // block is its own mix; a block without channels adds nothing.
    void process (const juce::AudioBuffer<float>& buffer) noexcept;

    // Reader side, any thread.
    bool isCopyingSnapshot() const noexcept { return isCopying.load (std::memory_order_relaxed); }
    int32_t getWriteIndex() const noexcept { return writeIndex.load (std::memory_order_relaxed); }
    float getSnapshotMax (int32_t position) const noexcept { return snapshot[0][(size_t) position].load (std::memory_order_relaxed); }
    float getSnapshotMin (int32_t position) const noexcept { return snapshot[1][(size_t) position].load (std::memory_order_relaxed); }

    // Copies the snapshot into channel 0 (maxima) and 1 (minima) of a buffer of at least
    // 2 × ringSize samples. Returns false, leaving it untouched, while the snapshot is being refreshed.
    bool copySnapshot (juce::AudioBuffer<float>& destination) const noexcept;

    // Audio thread (and tests): samples gathered into the point under construction.
    int32_t getSampleCounter() const noexcept { return sampleCounter; }

private:
    std::atomic<int32_t> writeIndex { 0 };
    juce::AudioBuffer<float> points { 2, ringSize };
    std::array<std::array<std::atomic<float>, ringSize>, 2> snapshot {};
    std::atomic<int32_t> sampleRate { 44100 };
    int32_t sampleCounter = 0;
    float pointMax = 0.0f;
    float pointMin = 0.0f;
    std::atomic<bool> isCopying { false };
};

} // namespace my
