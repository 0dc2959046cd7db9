#include "support/PacedAudioThread.h"

#include "support/AudioThreadGuard.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

#if defined(__linux__)
 #include <pthread.h>
 #include <sched.h>
#endif

namespace guard
{

namespace
{
// Sixty seconds of 64-frame blocks at 44.1 kHz; blocks past that are played but not timed.
constexpr size_t maxTimedBlocks = 41344;

bool raiseToRealtimePriority() noexcept
{
#if defined(__linux__)
    sched_param param {};
    param.sched_priority = std::max (1, sched_get_priority_max (SCHED_FIFO) / 2);
    return pthread_setschedparam (pthread_self(), SCHED_FIFO, &param) == 0;
#else
    return false;
#endif
}
} // namespace

PacedAudioThread::PacedAudioThread (double sampleRate, int blockSize, std::function<void()> fill, std::function<void()> process)
    : sampleRate_ (sampleRate), blockSize_ (blockSize), fill_ (std::move (fill)), process_ (std::move (process)),
      microseconds_ (maxTimedBlocks, 0.0f)
{
    thread_ = std::thread ([this] { run(); });
}

PacedAudioThread::~PacedAudioThread() { stop(); }

void PacedAudioThread::mark() noexcept { markedAt_.store (played_.load()); }

void PacedAudioThread::run()
{
    realtime_ = raiseToRealtimePriority();
    prepareAudioThread();

    using Clock = std::chrono::steady_clock;
    const auto period = std::chrono::duration<double> (blockSize_ / sampleRate_);
    const auto start = Clock::now();
    for (int64_t block = 0; ! stop_.load(); ++block)
    {
        std::this_thread::sleep_until (start + std::chrono::duration_cast<Clock::duration> (period * (double) block));
        fill_();
        const auto before = Clock::now();
        {
            const AudioThreadScope scope;
            process_();
        }
        const auto took = std::chrono::duration<float, std::micro> (Clock::now() - before).count();
        if ((size_t) block < microseconds_.size())
            microseconds_[(size_t) block] = took;
        played_.store (block + 1);
    }
}

PacedAudioThread::Timing PacedAudioThread::stop()
{
    stop_ = true;
    if (thread_.joinable())
        thread_.join();

    Timing t;
    t.blocks = played_.load();
    t.markedAt = markedAt_.load();
    t.budgetMicroseconds = 1.0e6 * blockSize_ / sampleRate_;
    t.realtimePriority = realtime_.load();
    const auto timed = std::min ((size_t) t.blocks, microseconds_.size());
    const auto marked = t.markedAt < 0 ? timed : std::min ((size_t) t.markedAt, timed);
    for (size_t i = 0; i < marked; ++i)
        t.slowestBefore = std::max (t.slowestBefore, (double) microseconds_[i]);

    const auto secondAfter = std::min (timed, marked + (size_t) (sampleRate_ / blockSize_));
    std::vector<float> after (microseconds_.begin() + (long) marked, microseconds_.begin() + (long) secondAfter);
    std::sort (after.rbegin(), after.rend());
    t.slowestAfter = after.size() > 0 ? after[0] : 0.0;
    t.secondSlowestAfter = after.size() > 1 ? after[1] : 0.0;
    return t;
}

std::string PacedAudioThread::describe (const Timing& t, int64_t pageFaults)
{
    char line[400];
    std::snprintf (line, sizeof (line),
                   "%lld blocks of %.0f us%s; editor opened at block %lld: slowest block before %.0f us, "
                   "in the second after %.0f us and %.0f us; %lld page faults inside process calls",
                   (long long) t.blocks, t.budgetMicroseconds, t.realtimePriority ? " at FIFO priority" : "",
                   (long long) t.markedAt, t.slowestBefore, t.slowestAfter, t.secondSlowestAfter, (long long) pageFaults);
    return line;
}

} // namespace guard
