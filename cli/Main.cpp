#include "CommandLine.h"
#include "Platform.h"
#include "ProgressBar.h"

#include <juce_events/juce_events.h>

#include <iostream>

int main (int argc, char** argv)
{
    // The first stop request ends the job cleanly at its next block; a second one ends the program at once.
    cli::platform::handleStopRequests ([] { cli::CommandLine::stopRequested = true; });
    const auto arguments = cli::platform::arguments (argc, argv);

    // The processor starts a timer, which needs JUCE's message system, though no message loop runs.
    const juce::ScopedJuceInitialiser_GUI juce;
    return cli::CommandLine::run (arguments, std::cout, std::cerr, cli::ProgressBar::stderrIsTerminal());
}
