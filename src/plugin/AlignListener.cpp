#include "plugin/AlignListener.h"

#include "plugin/InstanceRegistry.h"
#include "plugin/SearchedPlugin.h"

namespace th
{

struct AlignListener::Search
{
    juce::AudioBuffer<float> reference, target;
    double sampleRate = 0.0;
    SearchedPlugin plugin;
    AlignSearch::Result result;
    std::atomic<bool> finished { false }, cancelled { false };
    std::atomic<float> progress { 0.0f };
    std::thread thread;
};

AlignListener::AlignListener (std::shared_ptr<TimelineCapture> own, Apply applyToUse) : own_ (std::move (own)), apply_ (std::move (applyToUse))
{
    // One search thread beside the host's own work is enough for ten seconds of audio.
    searchOptions.threads = 1;
}

AlignListener::~AlignListener()
{
    stopTimer();
    if (search_ != nullptr)
    {
        search_->cancelled = true;
        search_->thread.join();
    }
    if (state_ == State::listening)
        if (const auto peer = peer_.lock())
            peer->abandon();
}

void AlignListener::start (int peerId, double sampleRate)
{
    if (state_ != State::idle)
        return;

    auto& registry = InstanceRegistry::get();
    peerName_ = registry.nameOf (peerId);
    peer_ = registry.captureOf (peerId);
    const auto peer = peer_.lock();
    if (peer == nullptr)
    {
        result_ = "That instance is gone; nothing changed.";
        return;
    }
    if (! own_->start (sampleRate, listenSeconds))
    {
        result_ = "This track is listening for another alignment; nothing changed.";
        return;
    }
    if (! peer->start (sampleRate, listenSeconds))
    {
        own_->abandon();
        result_ = peerName_ + " is listening for another alignment; try again when it is done.";
        return;
    }
    ownHeard_.reset();
    peerHeard_.reset();
    result_.clear();
    state_ = State::listening;
    startTimerHz (10);
}

void AlignListener::searchNow()
{
    if (state_ != State::listening)
        return;
    own_->stop();
    if (const auto peer = peer_.lock())
        peer->stop();
}

void AlignListener::cancel()
{
    if (state_ == State::searching)
    {
        search_->cancelled = true;
        return; // the timer reports it once the search has stopped
    }
    if (state_ == State::listening)
        end ("Cancelled; nothing changed.");
}

void AlignListener::end (const juce::String& result)
{
    own_->abandon();
    if (const auto peer = peer_.lock())
        peer->abandon();
    ownHeard_.reset();
    peerHeard_.reset();
    state_ = State::idle;
    result_ = result;
}

juce::String AlignListener::getStatus() const
{
    switch (state_)
    {
        case State::listening:
        {
            const auto peer = peer_.lock();
            const auto heard = juce::jmin (own_->heardSeconds(), peer != nullptr ? peer->heardSeconds() : 0.0);
            if (heard <= 0.0)
                return "Listening beside " + peerName_ + ": waiting for audio on both tracks";
            return "Listening beside " + peerName_ + ": " + juce::String (heard, 1) + " of " + juce::String (listenSeconds, 0) + " s";
        }
        case State::searching:
            return "Aligning to " + peerName_ + ": " + juce::String (juce::roundToInt (100.0f * search_->progress.load())) + " %";
        case State::idle:
            break;
    }
    return result_;
}

void AlignListener::poll()
{
    if (search_ != nullptr)
    {
        if (search_->finished.load (std::memory_order_acquire))
            finishSearch();
        return;
    }
    if (state_ != State::listening)
    {
        stopTimer();
        return;
    }

    const auto peer = peer_.lock();
    if (peer == nullptr)
    {
        end (peerName_ + " was removed while listening; nothing changed.");
        return;
    }

    if (ownHeard_ == nullptr)
        ownHeard_ = own_->takeBack();
    if (peerHeard_ == nullptr)
        peerHeard_ = peer->takeBack();

    // The first one full ends the listening for both.
    if (ownHeard_ != nullptr && peerHeard_ == nullptr)
        peer->stop();
    if (peerHeard_ != nullptr && ownHeard_ == nullptr)
        own_->stop();
    if (ownHeard_ != nullptr && peerHeard_ != nullptr)
        startSearch();
}

void AlignListener::startSearch()
{
    const auto own = std::move (ownHeard_);
    const auto peer = std::move (peerHeard_);
    const auto rate = own->sampleRate;
    if (! juce::exactlyEqual (rate, peer->sampleRate))
    {
        end ("The two tracks ran at different sample rates; nothing changed.");
        return;
    }

    // Side by side on the timeline where both have positions, else each from its first block.
    juce::int64 ownStart = 0, peerStart = 0, length = 0;
    if (own->timed && peer->timed)
    {
        const auto begin = juce::jmax (own->first, peer->first);
        const auto finish = juce::jmin (own->first + own->length, peer->first + peer->length);
        ownStart = begin - own->first;
        peerStart = begin - peer->first;
        length = juce::jmax ((juce::int64) 0, finish - begin);
    }
    else
    {
        length = juce::jmin (own->length, peer->length);
    }

    const auto seconds = (double) length / rate;
    if (seconds < minSeconds)
    {
        end ("Too little audio on both tracks at once (" + juce::String (seconds, 1) + " s, " + juce::String (minSeconds, 0) + " s needed); nothing changed.");
        return;
    }

    search_ = std::make_unique<Search>();
    search_->sampleRate = rate;
    search_->reference.setSize (2, (int) length);
    search_->target.setSize (2, (int) length);
    for (int c = 0; c < 2; ++c)
    {
        search_->reference.copyFrom (c, 0, peer->audio, c, (int) peerStart, (int) length);
        search_->target.copyFrom (c, 0, own->audio, c, (int) ownStart, (int) length);
    }
    const auto silent = [] (const juce::AudioBuffer<float>& a) { return juce::jmax (a.getMagnitude (0, 0, a.getNumSamples()), a.getMagnitude (1, 0, a.getNumSamples())) < 1.0e-5f; };
    const auto silentOne = silent (search_->reference) ? peerName_ : silent (search_->target) ? juce::String ("This track")
                                                                                              : juce::String();
    if (silentOne.isNotEmpty())
    {
        search_.reset();
        end (silentOne + " was silent while listening; nothing changed.");
        return;
    }

    state_ = State::searching;
    search_->thread = std::thread ([search = search_.get(), options = searchOptions] {
        search->result = AlignSearch::run (search->reference, search->target, search->sampleRate, options, search->plugin,
                                           [search] (juce::int64 done, juce::int64 total) {
                                               search->progress = total > 0 ? (float) done / (float) total : 0.0f;
                                               return ! search->cancelled.load();
                                           });
        search->finished.store (true, std::memory_order_release);
    });
}

void AlignListener::finishSearch()
{
    search_->thread.join();
    const auto search = std::move (search_);
    state_ = State::idle;
    stopTimer();

    const auto& r = search->result;
    if (search->cancelled || r.stopped || r.ranked.empty())
    {
        result_ = "Cancelled; nothing changed.";
        return;
    }

    const auto& best = r.best();
    const auto* inverted = r.bestInverted();
    const auto invertNote = inverted != nullptr
        ? " (inverting this track's polarity in the host sums better: " + juce::String (inverted->sumGainDb, 1) + " dB)"
        : juce::String();
    if (best.setting.stage == 0 || best.sumGainDb < 0.05)
    {
        result_ = "No setting sums better with " + peerName_ + "; nothing changed" + invertNote + ".";
        return;
    }

    apply_ (best.setting);
    result_ = "Aligned to " + peerName_ + ": sum " + (best.sumGainDb >= 0.0 ? "+" : "") + juce::String (best.sumGainDb, 1) + " dB, correlation "
        + juce::String (r.correlationBefore, 2) + " -> " + juce::String (best.correlation, 2) + invertNote;
}

} // namespace th
