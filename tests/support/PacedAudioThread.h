#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

/*  The audio thread of a format host test, run as a real-time host runs its own: FIFO priority where
    the system grants it, a stack written through before the first block, and one block per period of
    the audio clock. Each process call is inside the audio-thread guard and timed, so a test can tell
    what a moment in the user's session (the editor opening) costs the blocks after it.
*/
namespace guard
{

class PacedAudioThread
{
public:
    // `fill` prepares the next block (outside the guard), `process` plays it (inside); both run on
    // the audio thread, which starts at once.
    PacedAudioThread (double sampleRate, int blockSize, std::function<void()> fill, std::function<void()> process);
    ~PacedAudioThread();

    // From another thread: the blocks from the next one on count as "after" in the timing.
    void mark() noexcept;

    struct Timing
    {
        int64_t blocks = 0, markedAt = -1;
        double budgetMicroseconds = 0.0; // one block's worth of audio
        double slowestBefore = 0.0;      // microseconds, of the blocks before the mark
        double slowestAfter = 0.0;       // of the blocks in the second after the mark
        double secondSlowestAfter = 0.0;
        bool realtimePriority = false;
    };

    // Stops the thread (idempotent) and returns the timing.
    Timing stop();

    // One line for the test's log: the timing beside the guard's page faults.
    static std::string describe (const Timing& timing, int64_t pageFaults);

private:
    void run();

    double sampleRate_;
    int blockSize_;
    std::function<void()> fill_, process_;
    std::vector<float> microseconds_; // per block, written through before the thread starts
    std::atomic<int64_t> played_ { 0 }, markedAt_ { -1 };
    std::atomic<bool> stop_ { false }, realtime_ { false };
    std::thread thread_;
};

} // namespace guard
