#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <memory>

namespace th
{

// Keeps a plug-in's input for a while, each sample at its place on the host's timeline, so that what
// two instances heard can be laid side by side whichever threads and block sizes the host gave them.
//
//   message thread  start, stop, takeBack
//   audio thread    capture: takes the buffer on offer, fills it, hands it back
//
// The buffer changes hands through two atomic pointers, one owner at a time, so the audio thread never
// allocates, frees, locks or waits. Blocks while the transport stands still, and blocks of digital
// silence, are not kept. Where the host gives no timeline position, the blocks are laid end to end
// from the first one kept. A jump back (a loop, a seek) writes over what is already there, as the
// same passage; everything is handed back once as much audio as the buffer holds has been heard, or
// once two seconds (in samples, so at any pace) pass without a block kept after enough were.
class TimelineCapture
{
public:
    struct Heard
    {
        juce::AudioBuffer<float> audio; // stereo
        double sampleRate = 0.0;
        bool timed = false;     // positions from the host, else blocks end to end
        juce::int64 first = 0;  // timeline position of audio's first sample
        int length = 0;         // samples from there on that were written
        juce::int64 heard = 0;  // samples kept in all, repeats included
        juce::int64 quiet = 0;  // samples not kept since the last one that was
        juce::int64 enough = 1; // kept samples after which silence ends the listening
        uint32_t generation = 0;
    };

    static constexpr double endingSilenceSeconds = 2.0;

    TimelineCapture() = default;
    ~TimelineCapture();

    // Message thread. Offers a buffer of this many seconds; false if one is still out. Silence ends
    // the listening only after `enoughSeconds` were kept (any sound at all, by default).
    bool start (double sampleRate, double seconds, double enoughSeconds = 0.0);
    // Asks for what has been heard so far; it comes back with the next block.
    void stop() noexcept;
    // Drops what is being heard; nothing comes back.
    void abandon() noexcept;
    // What the audio side handed back since, or null. An older generation's buffer is dropped here.
    std::unique_ptr<Heard> takeBack();
    double heardSeconds() const noexcept { return heardMilliseconds_.load (std::memory_order_relaxed) / 1000.0; }

    // Audio thread: whether a block's position is worth asking the host for.
    bool wantsAudio() const noexcept { return held_ != nullptr || offered_.load (std::memory_order_relaxed) != nullptr; }

    // Audio thread, with the block's input, the rate it was prepared for and the host's position for
    // its first sample (null if the host gives none).
    void capture (const juce::AudioBuffer<float>& input, double sampleRate, const juce::AudioPlayHead::PositionInfo* position) noexcept;

    // While no block runs: the audio side gives back what it holds, unless it was heard at this
    // sample rate (0: whatever the rate).
    void audioStopped (double sampleRate = 0.0) noexcept;

private:
    void handBack() noexcept;

    bool busy_ = false; // message thread
    uint32_t generation_ = 0;

    std::atomic<Heard*> offered_ { nullptr };
    std::atomic<Heard*> returned_ { nullptr };
    std::atomic<uint32_t> stopBefore_ { 0 };
    std::atomic<int> heardMilliseconds_ { 0 };

    Heard* held_ = nullptr; // audio thread only
    bool started_ = false;  // audio thread: the first block is kept
    juce::int64 next_ = 0;  // audio thread: where an untimed block goes
};

} // namespace th
