#include "plugin/TimelineCapture.h"

#include <cmath>

namespace th
{

TimelineCapture::~TimelineCapture()
{
    // No block runs any more: whatever the audio side holds is ours.
    delete offered_.exchange (nullptr);
    delete returned_.exchange (nullptr);
    delete held_;
}

bool TimelineCapture::start (double sampleRate, double seconds, double enoughSeconds)
{
    if (busy_)
        return false;

    auto heard = std::make_unique<Heard>();
    heard->sampleRate = sampleRate;
    heard->enough = juce::jmax ((juce::int64) 1, (juce::int64) std::ceil (enoughSeconds * sampleRate));
    heard->audio.setSize (2, (int) std::ceil (seconds * sampleRate));
    // Written through here: a page the audio thread touched first would be mapped inside its block.
    for (int c = 0; c < 2; ++c)
        juce::FloatVectorOperations::clear (heard->audio.getWritePointer (c), heard->audio.getNumSamples());
    heard->generation = ++generation_;
    heardMilliseconds_.store (0, std::memory_order_relaxed);
    busy_ = true;
    delete offered_.exchange (heard.release(), std::memory_order_acq_rel);
    return true;
}

void TimelineCapture::stop() noexcept
{
    if (! busy_)
        return;
    stopBefore_.store (generation_ + 1, std::memory_order_release);
    // An offer the audio side never took comes back empty, as if it had been handed back.
    // The audio side then holds nothing, so the slot is ours to fill.
    if (auto* unclaimed = offered_.exchange (nullptr, std::memory_order_acq_rel); unclaimed != nullptr)
        delete returned_.exchange (unclaimed, std::memory_order_acq_rel);
}

void TimelineCapture::abandon() noexcept
{
    if (! busy_)
        return;
    // Whatever is out now is of an older generation: dropped when it comes back.
    ++generation_;
    stopBefore_.store (generation_, std::memory_order_release);
    delete offered_.exchange (nullptr, std::memory_order_acq_rel);
    busy_ = false;
}

std::unique_ptr<TimelineCapture::Heard> TimelineCapture::takeBack()
{
    std::unique_ptr<Heard> heard (returned_.exchange (nullptr, std::memory_order_acq_rel));
    if (heard == nullptr || heard->generation != generation_)
        return nullptr; // an older one: dropped here, on the message thread
    busy_ = false;
    return heard;
}

void TimelineCapture::capture (const juce::AudioBuffer<float>& input, double sampleRate, const juce::AudioPlayHead::PositionInfo* position) noexcept
{
    if (held_ == nullptr)
    {
        if (offered_.load (std::memory_order_relaxed) == nullptr)
            return;
        held_ = offered_.exchange (nullptr, std::memory_order_acq_rel);
        if (held_ == nullptr)
            return;
        held_->sampleRate = sampleRate;
        started_ = false;
    }

    if (held_->generation < stopBefore_.load (std::memory_order_acquire))
    {
        handBack();
        return;
    }

    const auto numChannels = input.getNumChannels();
    const auto n = input.getNumSamples();
    juce::Optional<int64_t> time;
    if (position != nullptr)
        time = position->getTimeInSamples();
    const bool standing = position != nullptr && time.hasValue() && ! position->getIsPlaying();

    bool silent = true;
    for (int c = 0; c < numChannels && silent; ++c)
        silent = juce::exactlyEqual (input.getMagnitude (c, 0, n), 0.0f);
    if (silent || standing || numChannels == 0 || n == 0)
    {
        held_->quiet += n;
        if (held_->heard >= held_->enough && (double) held_->quiet >= endingSilenceSeconds * held_->sampleRate)
            handBack();
        return;
    }
    held_->quiet = 0;

    if (! started_)
    {
        started_ = true;
        held_->timed = time.hasValue();
        held_->first = time.hasValue() ? *time : 0;
        next_ = held_->first;
    }
    // A host that stops giving positions part-way has its blocks laid after the last one.
    const auto at = held_->timed && time.hasValue() ? *time : next_;
    next_ = at + n;

    const auto capacity = held_->audio.getNumSamples();
    const auto offset = at - held_->first;
    const auto begin = (int) juce::jlimit ((juce::int64) 0, (juce::int64) capacity, offset);
    const auto end = (int) juce::jlimit ((juce::int64) 0, (juce::int64) capacity, offset + n);
    if (end > begin)
    {
        for (int c = 0; c < 2; ++c)
            held_->audio.copyFrom (c, begin, input, juce::jmin (c, numChannels - 1), (int) (begin - offset), end - begin);
        held_->length = juce::jmax (held_->length, end);
        held_->heard += end - begin;
        heardMilliseconds_.store ((int) (1000.0 * (double) held_->heard / held_->sampleRate), std::memory_order_relaxed);
    }

    if (held_->heard >= capacity || held_->length >= capacity)
        handBack();
}

void TimelineCapture::audioStopped (double sampleRate) noexcept
{
    if (held_ != nullptr && ! juce::exactlyEqual (held_->sampleRate, sampleRate))
        handBack();
}

void TimelineCapture::handBack() noexcept
{
    // The slot is emptied only by the message thread; until then the audio side keeps the buffer.
    if (returned_.load (std::memory_order_acquire) == nullptr)
    {
        returned_.store (held_, std::memory_order_release);
        held_ = nullptr;
    }
}

} // namespace th
