#pragma once

#include "analysis/PeakFollower.h"
#include "analysis/PeakHoldFollower.h"
#include "analysis/RmsFollower.h"

#include <atomic>

namespace my
{

// Level ballistics of one output channel: fast peak, held peak and RMS in dB. The audio thread
// runs process(); the message thread polls the three published levels at any time.
class LevelMeterProcessor
{
public:
    explicit LevelMeterProcessor (int32_t channel);

    // Takes a new sample rate and restarts the followers; the published levels stay until the next
    // processed sample replaces them. Only while no block is being processed.
    void prepare (double sampleRate) noexcept;
    void reset() noexcept;

    // Measures channel channelIndex of the block. A block without that channel measures as silence.
    void process (const juce::AudioBuffer<float>& buffer) noexcept;

    // Any thread.
    float getPeakFastDb() const noexcept { return peakFastDb.load (std::memory_order_relaxed); }
    float getPeakHoldDb() const noexcept { return peakHoldDb.load (std::memory_order_relaxed); }
    float getRmsDb() const noexcept { return rmsDb.load (std::memory_order_relaxed); }

    int32_t getChannelIndex() const noexcept { return channelIndex; }
    const PeakFollower& getFastPeak() const noexcept { return fastPeak; }
    const PeakHoldFollower& getHoldPeak() const noexcept { return holdPeak; }
    const RmsFollower& getRms() const noexcept { return rms; }

private:
    const int32_t channelIndex;

    // Written after every block; readers accept values from different blocks.
    std::atomic<float> peakFastDb { MeterScale::floorDb };
    std::atomic<float> peakHoldDb { MeterScale::floorDb };
    std::atomic<float> rmsDb { MeterScale::floorDb };

    PeakFollower fastPeak;
    PeakHoldFollower holdPeak;
    RmsFollower rms;
};

} // namespace my
