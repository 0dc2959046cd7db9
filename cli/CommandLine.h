#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <ostream>

namespace cli
{

// The `veerline` program: `render`, `suggest` and `plot`. Reports go to `out`, progress and errors to
// `err`; the return value is the exit status (0 done, 1 failed, 2 wrong usage).
class CommandLine
{
public:
    static int run (const juce::StringArray& arguments, std::ostream& out, std::ostream& err, bool errIsTerminal);

    static juce::String usage();

    // Set from a signal handler: long jobs stop at the next block and leave no output behind.
    static std::atomic<bool> stopRequested;
};

} // namespace cli
