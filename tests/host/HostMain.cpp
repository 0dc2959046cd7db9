#include "HostReport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

// `VeerlineHost --report <bundle>` prints what a host sees; `--render <file>` writes the shared
// scenario rendered through the VST3 (VEERLINE_VST3_BUNDLE names another copy than the built one);
// without either the host tests run.
int main (int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI juce;

    if (argc >= 2 && std::strcmp (argv[1], "--report") == 0)
        return host::printReport (argc >= 3 ? juce::String (argv[2]) : juce::String (VEERLINE_VST3_BUNDLE));

    if (argc >= 3 && std::strcmp (argv[1], "--render") == 0)
        return host::renderScenario (juce::SystemStats::getEnvironmentVariable ("VEERLINE_VST3_BUNDLE", VEERLINE_VST3_BUNDLE),
                                     juce::File::getCurrentWorkingDirectory().getChildFile (argv[2]));

    // The plug-in's editor writes its settings file; in tests that goes to a throw-away folder.
    const auto config = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getNonexistentChildFile ("veerline-host-config", "", false);
    config.createDirectory();
#if JUCE_WINDOWS
    _putenv_s ("XDG_CONFIG_HOME", config.getFullPathName().toRawUTF8());
#else
    setenv ("XDG_CONFIG_HOME", config.getFullPathName().toRawUTF8(), 1);
#endif

    ::testing::InitGoogleTest (&argc, argv);
    const auto result = RUN_ALL_TESTS();
    config.deleteRecursively();
    return result;
}
