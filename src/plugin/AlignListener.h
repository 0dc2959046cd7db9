#pragma once

#include "analysis/AlignSearch.h"
#include "plugin/TimelineCapture.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

namespace th
{

// Aligns this instance's track to another instance's: both keep their input, each on its own audio
// thread and at its place on the host's timeline, then the tool's search finds the stage, frequency
// and slope that make this track sum best with the other, off the audio thread.
//
//   message thread  start, searchNow, cancel, and a 10 Hz timer that moves things on
//   audio threads   each instance's TimelineCapture
//   search thread   the search, on buffers no other thread touches any more
//
// The other instance is held weakly: if it is removed while listening, the alignment ends and
// nothing changes.
class AlignListener : private juce::Timer
{
public:
    static constexpr double listenSeconds = 10.0;
    static constexpr double minSeconds = 2.0;

    enum class State {
        idle,
        listening,
        searching
    };

    using Apply = std::function<void (const AlignSearch::Setting&)>;

    AlignListener (std::shared_ptr<TimelineCapture> own, Apply applyToUse);
    ~AlignListener() override;

    // Message thread. `start` listens on both, unless busy or the other is busy already.
    void start (int peerId, double sampleRate);
    void searchNow();
    void cancel();

    State getState() const noexcept { return state_; }
    juce::String getStatus() const;

    // Moves things on; its own timer calls it ten times a second while it is busy.
    void poll();

    AlignSearch::Options searchOptions;

private:
    struct Search;

    void timerCallback() override { poll(); }
    void end (const juce::String& result);
    void startSearch();
    void finishSearch();

    std::shared_ptr<TimelineCapture> own_;
    Apply apply_;
    State state_ = State::idle;
    juce::String result_, peerName_;
    std::weak_ptr<TimelineCapture> peer_;
    std::unique_ptr<TimelineCapture::Heard> ownHeard_, peerHeard_;
    std::unique_ptr<Search> search_;
};

} // namespace th
