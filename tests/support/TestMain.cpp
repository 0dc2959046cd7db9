#include "support/TestHelpers.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);

    // Settings files written by the code under test go to a throw-away folder, never the user's.
    const auto config = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getNonexistentChildFile ("veerline-tests-config", "", false);
    config.createDirectory();
    test::setEnvironmentVariable ("XDG_CONFIG_HOME", config.getFullPathName());

    int result = 0;
    {
        const juce::ScopedJuceInitialiser_GUI juce;
        result = RUN_ALL_TESTS();
    }
    config.deleteRecursively();
    return result;
}
