#pragma once

#include <juce_core/juce_core.h>

#include <filesystem>

namespace cli::platform
{

// The program's arguments as Unicode text. On Windows they come from the wide command line, since
// `argv` there is in the console's legacy code page and loses every letter that page lacks.
juce::StringArray arguments (int argc, char** argv);

// Calls `onStop` on the first Ctrl-C or SIGTERM (on Windows also Ctrl-Break and closing the console
// window, logging off or shutting down); a second Ctrl-C ends the program at once. Also makes the
// Windows console print UTF-8, which is what the program writes.
void handleStopRequests (void (*onStop)());

// The same file for the standard library on every system: built from UTF-8 explicitly, never from
// the system's narrow encoding (on Windows the code page).
std::filesystem::path toPath (const juce::File& file);

} // namespace cli::platform
