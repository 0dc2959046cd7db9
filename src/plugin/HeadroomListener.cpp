#include "plugin/HeadroomListener.h"

#include "plugin/ParameterSpecs.h"
#include "plugin/SearchedPlugin.h"

#include <cmath>

namespace th
{

struct HeadroomListener::Search
{
    std::unique_ptr<TimelineCapture::Heard> heard;
    SearchedPlugin plugin;
    HeadroomSearch::Result result;
    std::atomic<bool> finished { false }, cancelled { false };
    std::atomic<float> progress { 0.0f };
    std::thread thread;
};

HeadroomListener::HeadroomListener (Apply applyToUse) : apply_ (std::move (applyToUse))
{
    // One search thread beside the host's own work is enough for ten seconds of audio.
    searchOptions.threads = 1;
}

HeadroomListener::~HeadroomListener()
{
    stopTimer();
    if (search_ != nullptr)
    {
        search_->cancelled = true;
        search_->thread.join();
    }
}

void HeadroomListener::start (double sampleRate)
{
    if (state_ != State::idle || ! capture_.start (sampleRate, listenSeconds, minSeconds))
        return;
    result_.clear();
    state_ = State::listening;
    startTimerHz (10);
}

void HeadroomListener::searchNow()
{
    if (state_ == State::listening)
        capture_.stop();
}

void HeadroomListener::cancel()
{
    if (state_ == State::listening)
    {
        capture_.abandon();
    }
    else if (state_ == State::searching)
    {
        search_->cancelled = true;
        return; // the timer reports it once the search has stopped
    }

    state_ = State::idle;
    result_ = "Cancelled; nothing changed.";
}

juce::String HeadroomListener::getStatus() const
{
    switch (state_)
    {
        case State::listening:
        {
            const auto heard = capture_.heardSeconds();
            if (heard <= 0.0)
                return "Listening for headroom: waiting for audio";
            return "Listening for headroom: " + juce::String (heard, 1) + " of " + juce::String (listenSeconds, 0) + " s";
        }
        case State::searching:
            return "Searching for headroom: " + juce::String (juce::roundToInt (100.0f * search_->progress.load())) + " %";
        case State::idle:
            break;
    }
    return result_;
}

void HeadroomListener::capture (const juce::AudioBuffer<float>& input, double sampleRate) noexcept
{
    capture_.capture (input, sampleRate, nullptr);
}

void HeadroomListener::audioStopped (double sampleRate) noexcept
{
    capture_.audioStopped (sampleRate);
}

void HeadroomListener::poll()
{
    if (search_ != nullptr)
    {
        if (search_->finished.load (std::memory_order_acquire))
            finishSearch();
        return;
    }

    takeBack();
    if (state_ == State::idle)
        stopTimer(); // a cancelled buffer still on its way back is dropped at the next start
}

void HeadroomListener::takeBack()
{
    auto heard = capture_.takeBack();
    if (heard == nullptr || state_ != State::listening)
        return; // a cancelled one is dropped by the capture, on the message thread

    const auto seconds = heard->length / heard->sampleRate;
    if (seconds < minSeconds)
    {
        state_ = State::idle;
        result_ = "Too little audio (" + juce::String (seconds, 1) + " s, " + juce::String (minSeconds, 0)
            + " s needed); nothing changed.";
        return;
    }
    startSearch (std::move (heard));
}

void HeadroomListener::startSearch (std::unique_ptr<TimelineCapture::Heard> heard)
{
    // The plug-in the search renders through is made here, on the message thread, like any processor.
    search_ = std::make_unique<Search>();
    search_->heard = std::move (heard);
    state_ = State::searching;

    search_->thread = std::thread ([search = search_.get(), options = searchOptions] {
        auto& h = *search->heard;
        const juce::AudioBuffer<float> heardAudio (h.audio.getArrayOfWritePointers(), h.audio.getNumChannels(), h.length);
        search->result = HeadroomSearch::run (heardAudio, h.sampleRate, options, search->plugin, [search] (juce::int64 done, juce::int64 total) {
            search->progress = total > 0 ? (float) done / (float) total : 0.0f;
            return ! search->cancelled.load();
        });
        search->finished.store (true, std::memory_order_release);
    });
}

void HeadroomListener::finishSearch()
{
    search_->thread.join();
    const auto search = std::move (search_);
    state_ = State::idle;

    const auto& r = search->result;
    if (search->cancelled || r.stopped)
    {
        result_ = "Cancelled; nothing changed.";
        return;
    }

    // Stage 0 is the input itself: it ranks first when nothing lowers the peaks.
    if (r.ranked.empty() || r.ranked.front().setting.stage == 0 || r.gainDb() < 0.05)
    {
        result_ = "No setting gives more headroom here; nothing changed.";
        return;
    }

    const auto& best = r.ranked.front().setting;
    apply_ (best);
    result_ = "Suggested +" + juce::String (r.gainDb(), 2) + " dB headroom: stage " + juce::String (best.stage) + ", "
        + my::formatValueText (best.freq) + " Hz, slope " + my::formatValueText (best.slope);
}

} // namespace th
