#include "CommandLine.h"
#include "ProgressBar.h"

#include <juce_events/juce_events.h>

#include <csignal>
#include <iostream>

namespace
{
// The first signal stops the job cleanly; a second one ends the program at once.
extern "C" void onStopSignal (int signal);
extern "C" void onStopSignal (int signal)
{
    cli::CommandLine::stopRequested = true;
    std::signal (signal, SIG_DFL);
}
} // namespace

int main (int argc, char** argv)
{
    std::signal (SIGINT, onStopSignal);
    std::signal (SIGTERM, onStopSignal);

    juce::StringArray arguments;
    for (int i = 1; i < argc; ++i)
        arguments.add (juce::String (juce::CharPointer_UTF8 (argv[i])));

    // The processor starts a timer, which needs JUCE's message system, though no message loop runs.
    const juce::ScopedJuceInitialiser_GUI juce;
    return cli::CommandLine::run (arguments, std::cout, std::cerr, cli::ProgressBar::stderrIsTerminal());
}
