#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <cstdlib>

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);

    // Settings files written by the code under test go to a throw-away folder, never the user's.
    const auto config = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getNonexistentChildFile ("veerline-tests-config", "", false);
    config.createDirectory();
   #if JUCE_WINDOWS
    _putenv_s ("XDG_CONFIG_HOME", config.getFullPathName().toRawUTF8());
   #else
    setenv ("XDG_CONFIG_HOME", config.getFullPathName().toRawUTF8(), 1);
   #endif

    int result = 0;
    {
        const juce::ScopedJuceInitialiser_GUI juce;
        result = RUN_ALL_TESTS();
    }
    config.deleteRecursively();
    return result;
}
