#pragma once

#include <juce_core/juce_core.h>

#include <ostream>

namespace cli
{

// A one-line bar on a terminal: percentage, speed as a multiple of real time, time left. Redrawn at
// most ten times a second; draws nothing when disabled (stderr is not a terminal, --quiet, --json).
class ProgressBar
{
public:
    ProgressBar (std::ostream& out, juce::String label, double secondsOfAudio, bool enabled);
    ~ProgressBar();

    void update (juce::int64 done, juce::int64 total);

    // Clears the line.
    void finish();

    // Whether the process's standard error is a terminal.
    static bool stderrIsTerminal();

private:
    std::ostream& out_;
    juce::String label_;
    double seconds_;
    bool enabled_;
    bool drawn_ = false;
    double start_;
    double lastDraw_ = 0.0;
};

} // namespace cli
