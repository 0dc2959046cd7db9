#pragma once

#include <atomic>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

/*  What a host plays while the plug-in listens for headroom, and what the `veerline` tool suggests for
    the same audio: the plug-in, given exactly this audio, must arrive at the same setting.
*/
namespace suggestion
{

constexpr double sampleRate = 44100.0;

// Ten seconds (what the plug-in keeps) of a stereo drum-and-bass loop: kicks, a snare, a sawtooth bass.
std::vector<std::vector<float>> loop();

// The loop as a host plays it while the plug-in listens: silence until `play`, then the loop once, then
// silence. `fill` is the audio thread's and neither allocates nor locks.
class LoopFeed
{
public:
    explicit LoopFeed (const std::vector<std::vector<float>>& stereo) : audio_ (stereo) {}

    void play() noexcept { playing_ = true; }

    // The next `frames` samples of each channel.
    void fill (float* left, float* right, size_t frames) noexcept;

    size_t playedFrames() const noexcept { return played_.load(); }
    bool hasFinished() const noexcept { return played_.load() == audio_.front().size(); }

private:
    const std::vector<std::vector<float>>& audio_;
    std::atomic<bool> playing_ { false };
    std::atomic<size_t> played_ { 0 };
};

// Two microphones on one source, as the plug-in aligns them: the loop (the target), and the loop as a
// cabinet's microphone might give it (the reference): its phase turned by two first-order all-pass
// sections at 90 and 400 Hz, then gently low-passed.
struct Pair
{
    std::vector<std::vector<float>> reference, target;
};
Pair pair();

// Both tracks of a pair as a host plays them, sample for sample together: silence until `play`, then
// the pair once, then silence. `fill` is the audio thread's and neither allocates nor locks.
class PairFeed
{
public:
    explicit PairFeed (const Pair& pair) : reference_ (pair.reference), target_ (pair.target) {}

    void play() noexcept { reference_.play(), target_.play(); }
    void fill (float* const* reference, float* const* target, size_t frames) noexcept
    {
        reference_.fill (reference[0], reference[1], frames);
        target_.fill (target[0], target[1], frames);
    }
    bool hasFinished() const noexcept { return reference_.hasFinished() && target_.hasFinished(); }

private:
    LoopFeed reference_, target_;
};

struct Setting
{
    double stage = 0.0, freq = 0.0, slope = 0.0;
    double gainDb = 0.0; // the headroom the tool found
    std::string options; // as the tool's options: "--stage 1 --freq 133 --slope 0.44"
};

bool writeFloatWav (const std::string& file, const std::vector<std::vector<float>>& audio);

// The tool's standard output (VEERLINE_CLI, else the built one), run without a shell; nothing if it
// could not run or did not exit with 0.
std::optional<std::string> runTool (std::vector<std::string> arguments);

// Writes `audio` to a 32-bit float WAV file and asks the tool (VEERLINE_CLI, else the built one) for
// its suggestion. On failure `error` says why.
std::optional<Setting> suggestedByTool (const std::vector<std::vector<float>>& audio, std::string& error);

// Writes the pair to two files and asks the tool for its alignment of the target to the reference;
// gainDb is the sum's gain.
std::optional<Setting> alignedByTool (const Pair& pair, std::string& error);

} // namespace suggestion
