#pragma once

#include "analysis/HeadroomSearch.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

namespace th
{

// The plug-in's own headroom suggestion: it keeps the input while audio arrives, then looks for the
// stage count, frequency and slope with the most headroom with the tool's search, off the audio thread.
//
//   message thread  start, searchNow, cancel, and a 10 Hz timer that moves things on
//   audio thread    capture: takes the buffer on offer, fills it, hands it back
//   search thread   the search, on a buffer that no other thread touches any more
//
// The buffer changes hands through two atomic pointers, one owner at a time, so the audio thread never
// allocates, frees, locks or waits. Blocks of digital silence (a stopped host) are not kept.
class HeadroomListener : private juce::Timer
{
public:
    static constexpr double listenSeconds = 10.0;
    static constexpr double minSeconds = 2.0;
    // Once this much silence follows what was heard (at least minSeconds), the sound has ended and the
    // search starts without waiting for the rest. Counted in samples, so it holds at any pace, and a
    // host that dropped a few blocks along the way does not leave it waiting for ever.
    static constexpr double endingSilenceSeconds = 2.0;

    enum class State {
        idle,
        listening,
        searching
    };

    // Sets the suggested stage, frequency and slope (message thread).
    using Apply = std::function<void (const HeadroomSearch::Setting&)>;

    explicit HeadroomListener (Apply applyToUse);
    ~HeadroomListener() override;

    // Message thread. `start` begins listening at the given sample rate, unless already busy;
    // `searchNow` searches what has been heard so far; `cancel` drops it all and changes nothing.
    void start (double sampleRate);
    void searchNow();
    void cancel();

    State getState() const noexcept { return state_; }

    // Moves things on: takes back what the audio side has heard, starts the search, applies what it
    // found. Its own timer calls it ten times a second while it is busy.
    void poll();

    // One line for the editor's hint line: how far it has got, or what it found last.
    juce::String getStatus() const;

    // Audio thread, with the block's input and the rate it was prepared for.
    void capture (const juce::AudioBuffer<float>& input, double sampleRate) noexcept;

    // While no block runs (prepareToPlay, releaseResources): the audio side gives back what it holds,
    // unless it was heard at this sample rate (0: whatever the rate).
    void audioStopped (double sampleRate = 0.0) noexcept;

    // The search's settings; tests shorten it.
    HeadroomSearch::Options searchOptions;

private:
    struct Capture
    {
        juce::AudioBuffer<float> audio;
        double sampleRate = 0.0;
        int heard = 0;
        juce::int64 quiet = 0; // samples not kept since the last one that was
        uint32_t generation = 0;
    };

    struct Search;

    void timerCallback() override { poll(); }
    void takeBack();
    void startSearch (std::unique_ptr<Capture> capture);
    void finishSearch();
    void handBack() noexcept;

    Apply apply_;
    State state_ = State::idle;
    juce::String result_;
    uint32_t generation_ = 0;

    // Message thread to audio thread, and back.
    std::atomic<Capture*> offered_ { nullptr };
    std::atomic<Capture*> returned_ { nullptr };
    std::atomic<uint32_t> stopBefore_ { 0 }; // captures of an older generation go back at once
    std::atomic<int> heardMilliseconds_ { 0 };

    Capture* held_ = nullptr; // audio thread only

    std::unique_ptr<Search> search_;
};

} // namespace th
