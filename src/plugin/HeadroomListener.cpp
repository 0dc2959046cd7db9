#include "plugin/HeadroomListener.h"

#include "plugin/ParameterSpecs.h"
#include "plugin/SearchedPlugin.h"

#include <cmath>

namespace th
{

struct HeadroomListener::Search
{
    std::unique_ptr<Capture> capture;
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
    // No block runs any more: whatever the audio side holds is ours.
    delete offered_.exchange (nullptr);
    delete returned_.exchange (nullptr);
    delete held_;
}

void HeadroomListener::start (double sampleRate)
{
    if (state_ != State::idle)
        return;

    auto capture = std::make_unique<Capture>();
    capture->sampleRate = sampleRate;
    capture->audio.setSize (2, (int) std::ceil (listenSeconds * sampleRate));
    // Written through here: a page the audio thread touched first would be mapped inside its block.
    for (int c = 0; c < capture->audio.getNumChannels(); ++c)
        juce::FloatVectorOperations::clear (capture->audio.getWritePointer (c), capture->audio.getNumSamples());
    capture->generation = ++generation_;

    heardMilliseconds_.store (0, std::memory_order_relaxed);
    result_.clear();
    state_ = State::listening;
    delete offered_.exchange (capture.release(), std::memory_order_acq_rel); // an unclaimed offer is never left
    startTimerHz (10);
}

void HeadroomListener::searchNow()
{
    if (state_ == State::listening)
        stopBefore_.store (generation_ + 1, std::memory_order_release);
}

void HeadroomListener::cancel()
{
    if (state_ == State::listening)
    {
        // An offer the audio thread has not taken yet comes straight back; a buffer it holds comes
        // back with its next block and is dropped then.
        stopBefore_.store (generation_ + 1, std::memory_order_release);
        delete offered_.exchange (nullptr, std::memory_order_acq_rel);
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
            const auto heard = heardMilliseconds_.load (std::memory_order_relaxed) / 1000.0;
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
    if (held_ == nullptr)
    {
        if (offered_.load (std::memory_order_relaxed) == nullptr)
            return;
        held_ = offered_.exchange (nullptr, std::memory_order_acq_rel);
        if (held_ == nullptr)
            return;
        // The host may have prepared another rate since the offer was made; the buffer's length
        // (ten seconds at the offered rate) only bounds how much is kept.
        held_->sampleRate = sampleRate;
    }

    const auto numChannels = input.getNumChannels();
    const auto n = juce::jmin (input.getNumSamples(), held_->audio.getNumSamples() - held_->heard);
    const bool stopped = held_->generation < stopBefore_.load (std::memory_order_acquire);

    bool silent = true;
    for (int c = 0; c < numChannels && silent; ++c)
        silent = juce::exactlyEqual (input.getMagnitude (c, 0, n), 0.0f);

    if (! stopped && ! silent && numChannels > 0)
    {
        for (int c = 0; c < 2; ++c)
            held_->audio.copyFrom (c, held_->heard, input, juce::jmin (c, numChannels - 1), 0, n);
        held_->heard += n;
        held_->quiet = 0;
        heardMilliseconds_.store ((int) (1000.0 * held_->heard / held_->sampleRate), std::memory_order_relaxed);
    }
    else
    {
        held_->quiet += input.getNumSamples();
    }

    const bool ended = held_->heard >= minSeconds * held_->sampleRate && (double) held_->quiet >= endingSilenceSeconds * held_->sampleRate;
    if (stopped || ended || held_->heard >= held_->audio.getNumSamples())
        handBack();
}

void HeadroomListener::audioStopped (double sampleRate) noexcept
{
    if (held_ != nullptr && ! juce::exactlyEqual (held_->sampleRate, sampleRate))
        handBack();
}

void HeadroomListener::handBack() noexcept
{
    // The slot is emptied only by the message thread; until then the audio side keeps the buffer.
    if (returned_.load (std::memory_order_acquire) == nullptr)
    {
        returned_.store (held_, std::memory_order_release);
        held_ = nullptr;
    }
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
    std::unique_ptr<Capture> capture (returned_.exchange (nullptr, std::memory_order_acq_rel));
    if (capture == nullptr || state_ != State::listening || capture->generation != generation_)
        return; // cancelled: dropped here, on the message thread

    const auto heard = capture->heard / capture->sampleRate;
    if (heard < minSeconds)
    {
        state_ = State::idle;
        result_ = "Too little audio (" + juce::String (heard, 1) + " s, " + juce::String (minSeconds, 0)
            + " s needed); nothing changed.";
        return;
    }
    startSearch (std::move (capture));
}

void HeadroomListener::startSearch (std::unique_ptr<Capture> capture)
{
    // The plug-in the search renders through is made here, on the message thread, like any processor.
    search_ = std::make_unique<Search>();
    search_->capture = std::move (capture);
    state_ = State::searching;

    search_->thread = std::thread ([search = search_.get(), options = searchOptions] {
        auto& c = *search->capture;
        const juce::AudioBuffer<float> heard (c.audio.getArrayOfWritePointers(), c.audio.getNumChannels(), c.heard);
        search->result = HeadroomSearch::run (heard, c.sampleRate, options, search->plugin, [search] (juce::int64 done, juce::int64 total) {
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
