#pragma once

#include "analysis/HeadroomSearch.h"
#include "plugin/TimelineCapture.h"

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
//   audio thread    capture: a TimelineCapture (blocks end to end, digital silence not kept)
//   search thread   the search, on a buffer that no other thread touches any more
class HeadroomListener : private juce::Timer
{
public:
    static constexpr double listenSeconds = 10.0;
    // The least it searches, and the sound after which two seconds of silence end the listening, so
    // that a host that bounces at any pace, or dropped a few blocks, does not leave it waiting for ever.
    static constexpr double minSeconds = 2.0;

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
    struct Search;

    void timerCallback() override { poll(); }
    void takeBack();
    void startSearch (std::unique_ptr<TimelineCapture::Heard> heard);
    void finishSearch();

    Apply apply_;
    State state_ = State::idle;
    juce::String result_;
    TimelineCapture capture_;
    std::unique_ptr<Search> search_;
};

} // namespace th
